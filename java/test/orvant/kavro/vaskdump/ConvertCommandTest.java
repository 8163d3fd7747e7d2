package orvant.kavro.vaskdump;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

import orvant.kavro.MsFile;

// vaskdump --convert: what it prints and its exit status.
class ConvertCommandTest {
    @Test
    void convertsAndReportsItsStatus(@TempDir Path dir) throws Exception {
        String input = VaskDumpTest.TESTDATA.resolve("MzXMLFile_1.mzXML").toString();
        String out = dir.resolve("out.mzML").toString();
        VaskDumpTest.Result r = VaskDumpTest.run("--convert", input, out, "--compression", "numpress", "--ms-level", "1");
        assertEquals(0, r.status, r.err);
        assertEquals(out + ": 3 of 4 spectra, 0 chromatograms\n", r.out);
        try (MsFile f = MsFile.open(Path.of(out))) {
            assertEquals(3, f.spectrumCount());
        }
        r = VaskDumpTest.run("--convert", input, out);
        assertEquals(1, r.status);
        assertEquals("vaskdump: Cannot write " + out + ": the file exists\n", r.err);
        r = VaskDumpTest.run("--convert", input, out, "--rt", "5");
        assertEquals(2, r.status);
        assertTrue(r.err.startsWith("vaskdump --convert: --rt: \"5\" is not FROM-TO\nusage: vaskdump --convert IN OUT"), r.err);
        r = VaskDumpTest.run("--convert", dir.resolve("missing.mzML").toString(), dir.resolve("x.mzML").toString());
        assertEquals(1, r.status);
        assertTrue(Files.notExists(dir.resolve("x.mzML")));
    }
}
