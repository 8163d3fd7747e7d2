package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// Once a caller takes the peaks of the spectra it reads, the file reads each next spectrum
// with its peaks, which wait on the spectrum: they must be that spectrum's, handed out once
// per getter, only while the file is open, and damaged peaks must leave the header readable.
class PeaksWithHeaderTest {
    static final Path TESTDATA = MsFileTest.TESTDATA;

    // Spectra kept from a loop that asks for peaks at every step, their peaks then asked
    // for last to first, through each getter in turn: each gives what its own read gives.
    @ParameterizedTest
    @ValueSource(strings = {"LCMS-centroided.mzML", "MzMLFile_6_uncompressed.mzML.gz", "MzXMLFile_1.mzXML",
                            "pyteomics-test.mgf", "ionmobility/ionmobility.mzML", "btdx/compounds.xml"})
    void keptSpectraHandOutTheirOwnPeaks(String name) throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve(name))) {
            List<Spectrum> kept = new ArrayList<>();
            for (Spectrum s : file.spectra()) {
                kept.add(s);
                kept.get(0).intensity();  // peaks asked for: the next spectrum comes with its own
            }
            for (int i = kept.size() - 1; i >= 0; --i) {
                Spectrum s = kept.get(i);
                Peaks expected = file.peaks(i);
                String at = name + " spectrum " + i;
                switch (i % 3) {
                case 0:
                    assertEquals(expected, s.peaks(), at);
                    break;
                case 1:
                    assertArrayEquals(expected.mz(), s.mz(), at);
                    assertArrayEquals(expected.intensity(), s.intensity(), at);
                    break;
                default:
                    assertArrayEquals(expected.intensity(), s.intensity(), at);
                    assertArrayEquals(expected.mz(), s.mz(), at);
                }
                // Asked again, the file is read again: the same values in new arrays.
                Peaks first = s.peaks();
                Peaks again = s.peaks();
                assertEquals(expected, again, at);
                if (first.size() > 0)
                    assertNotSame(first.mz(), again.mz(), at);
            }
        }
    }

    // Peaks that came with the header are not handed out once the file is closed, as a
    // read then is not; the rest of a pair read for one getter still is.
    @Test
    void closedFileHandsOutNoPendingPeaks() throws Exception {
        MsFile file = MsFile.open(TESTDATA.resolve("LCMS-centroided.mzML"));
        file.spectrum(0).peaks();
        Spectrum whole = file.spectrum(1);  // read with its peaks
        Spectrum half = file.spectrum(2);
        double[] mz = half.mz();
        Peaks expected = file.peaks(2);
        file.close();
        assertThrows(IllegalStateException.class, whole::peaks);
        assertThrows(IllegalStateException.class, whole::mz);
        assertThrows(IllegalStateException.class, whole::intensity);
        assertArrayEquals(expected.mz(), mz);
        assertArrayEquals(expected.intensity(), half.intensity());
        assertThrows(IllegalStateException.class, half::intensity);
    }

    // One spectrum's zlib stream damaged: read in a loop that takes peaks, its header is
    // the one a read of the header alone gives, and its peaks raise as file.peaks does.
    @Test
    void damagedPeaksLeaveTheHeader(@TempDir Path tmp) throws Exception {
        String text = Files.readString(TESTDATA.resolve("MzMLFile_6_compressed.mzML"), StandardCharsets.ISO_8859_1);
        int binary = text.indexOf("<binary>", text.indexOf("<spectrum ", text.indexOf("<spectrum ") + 1)) + 8;
        int at = binary + 20;
        char swapped = text.charAt(at) == 'A' ? 'B' : 'A';
        Path damaged = tmp.resolve("damaged.mzML");
        Files.writeString(damaged, text.substring(0, at) + swapped + text.substring(at + 1), StandardCharsets.ISO_8859_1);

        List<String> headers = new ArrayList<>();
        List<String> failures = new ArrayList<>();
        try (MsFile file = MsFile.open(damaged)) {
            for (int i = 0; i < file.spectrumCount(); ++i) {
                headers.add(describe(file.spectrum(i)));
                final int k = i;
                failures.add(failure(() -> file.peaks(k)));
            }
        }
        assertEquals("MalformedDataException", failures.get(1).split(":")[0], failures.get(1));
        try (MsFile file = MsFile.open(damaged)) {
            int i = 0;
            for (Spectrum s : file.spectra()) {
                assertEquals(headers.get(i), describe(s), "spectrum " + i);
                assertEquals(failures.get(i), failure(s::peaks), "spectrum " + i);
                ++i;
            }
            assertEquals(headers.size(), i);
        }
    }

    @FunctionalInterface
    interface PeaksRead {
        Peaks read() throws MalformedDataException;
    }

    static String failure(PeaksRead read) {
        try {
            return "peaks " + read.read();
        } catch (MalformedDataException e) {
            return "MalformedDataException: " + e.getMessage();
        }
    }

    static String describe(Spectrum s) {
        return s + " " + s.retentionTime() + " " + s.totalIonCurrent() + " " + s.basePeakMz() + " "
            + s.basePeakIntensity() + " " + s.precursors();
    }
}
