package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// The real mzML files read through the library, with values decoded by hand from the files.
class MzMLFileTest {
    static final Path TESTDATA = Paths.get(System.getProperty("kavro.testdata", "testdata"));

    static Path gzipCopy(Path file, Path dir) throws IOException {
        Path gz = dir.resolve(file.getFileName() + ".gz");
        try (OutputStream out = new GZIPOutputStream(Files.newOutputStream(gz))) {
            Files.copy(file, out);
        }
        return gz;
    }

    @Test
    void plainMzML(@TempDir Path dir) throws IOException {
        Path file = TESTDATA.resolve("LCMS-centroided.mzML");
        for (Path path : new Path[] {file, gzipCopy(file, dir)}) {
            try (kavro_VaskAdapter a = new kavro_VaskAdapter(path.toString());
                 ScanHeaderStruct h = new ScanHeaderStruct(); RunHeaderStruct r = new RunHeaderStruct();
                 vectord v = new vectord()) {
                assertEquals(112, a.scanCount(), path.toString());
                a.getScanHeader(0, h);
                assertEquals(1, h.getMsLevel());
                assertEquals(20, h.getPeaksCount());
                assertEquals(4114.53, h.getRetentionTime());
                assertEquals(4778, h.getFilePosition());
                a.getScanPeaks(0, v);
                assertEquals(40, v.size());
                assertEquals(643.2492065429688, v.get(0));
                assertEquals(18.07308006286621, v.get(1));
                assertEquals(24.43641471862793, v.get(39));
                a.getRunHeader(r);
                assertEquals(4114.53, r.getDStartTime());
                assertEquals(4481.96, r.getDEndTime());
            }
        }
    }

    @Test
    void indexedMzML() {
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("FileConverter_29_output.mzML").toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
            assertEquals(100, a.scanCount());
            a.getScanHeader(99, h);
            assertEquals(2, h.getMsLevel());
            assertEquals(49.2, h.getRetentionTime());
            assertEquals(412.5, h.getPrecursorMZ());
            assertEquals(306960, h.getFilePosition());
            // Its arrays are MS-Numpress compressions followed by zlib.
            a.getScanPeaks(0, v);
            assertEquals(200, v.size());
        }
    }

    @Test
    void gzipMzML() {
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("MzMLFile_6_uncompressed.mzML.gz").toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
            assertEquals(4, a.scanCount());
            a.getScanHeader(2, h);
            assertEquals(3.0, h.getRetentionTime());
            a.getScanPeaks(0, v);
            double[] expected = new double[200];
            for (int j = 0; j < 100; ++j) {
                expected[2 * j] = j;
                expected[2 * j + 1] = j;
            }
            assertArrayEquals(expected, v.toArray());
        }
    }

    @Test
    void chromatogramsOnly() {
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("Spyogenes.chrom.mzML").toString())) {
            assertEquals(0, a.scanCount());
        }
    }
}
