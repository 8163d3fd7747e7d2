package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Path;
import java.util.Map;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

// The exports behind MsFile check what they are handed before touching native memory.
class NativeMsFileTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));

    @Test
    void zeroHandlesAreRefused() {
        Map<String, Executable> calls = Map.of(
            "spectrumCount", () -> NativeMsFile.spectrumCount(0),
            "chromatogramCount", () -> NativeMsFile.chromatogramCount(0),
            "spectrum", () -> NativeMsFile.spectrum(0, 0, new double[NativeMsFile.NUMBERS]),
            "peaks", () -> NativeMsFile.peaks(0, 0),
            "findByScanNumber", () -> NativeMsFile.findByScanNumber(0, 1),
            "chromatogram", () -> NativeMsFile.chromatogram(0, 0),
            "runInfo", () -> NativeMsFile.runInfo(0),
            "instrument", () -> NativeMsFile.instrument(0));
        calls.forEach((name, call) ->
            assertEquals("MsFile handle is null", assertThrows(NullPointerException.class, call, name).getMessage()));
        NativeMsFile.close(0);  // harmless, like every delete
        assertThrows(NullPointerException.class, () -> NativeMsFile.open(null));
    }

    @Test
    void positionsAndArraysAreChecked() throws Exception {
        long h = NativeMsFile.open(TESTDATA.resolve("MzXMLFile_1.mzXML").toString());
        try {
            double[] numbers = new double[NativeMsFile.NUMBERS];
            Map<String, Executable> calls = Map.of(
                "spectrum -1", () -> NativeMsFile.spectrum(h, -1, numbers),
                "spectrum 4", () -> NativeMsFile.spectrum(h, 4, numbers),
                "peaks 4", () -> NativeMsFile.peaks(h, 4),
                "chromatogram 0", () -> NativeMsFile.chromatogram(h, 0));
            calls.forEach((name, call) -> assertThrows(IndexOutOfBoundsException.class, call, name));
            assertThrows(IllegalArgumentException.class, () -> NativeMsFile.spectrum(h, 0, new double[3]));
            assertThrows(IllegalArgumentException.class, () -> NativeMsFile.spectrum(h, 0, null));
            assertEquals(-1, NativeMsFile.findByScanNumber(h, 99));
            assertEquals(2, NativeMsFile.findByScanNumber(h, 12));
        } finally {
            NativeMsFile.close(h);
        }
    }
}
