package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.UncheckedIOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

// Self-indexed gzip files whose member table and spectrumList count agree on 3 spectra
// while the content holds 2 or 4: the count answered is 3, the spectra the table leads to
// read, and once the list finds the content's count every read raises the library's
// malformed-data error naming both counts; never a crash, a hang, or another count. The
// scan-reader adapter, which counts at open, gives the content as it is.
class SelfIndexedGzipCountTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));

    static String damage(int held) {
        return "give 3 spectra, while the file holds " + held + ": the file is damaged.";
    }

    @ParameterizedTest
    @CsvSource({"igzip/tiny3.fewer.mzML.gz, 2", "igzip/tiny3.more.mzML.gz, 4"})
    void everyReadAfterTheRecountRaises(String name, int held) throws Exception {
        Path path = TESTDATA.resolve(name);
        try (MsFile file = MsFile.open(path)) {
            assertEquals(3, file.spectrumCount());
            assertEquals(3, file.peaks(1).size());
            for (int i = file.spectrumCount(); i-- > 0;) {
                int index = i;
                MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.peaks(index));
                assertTrue(e.getMessage().contains(damage(held)), e.getMessage());
            }
            assertEquals(3, file.spectrumCount());
        }
        // Reading in order: the spectra the table leads to, then the error.
        try (MsFile file = MsFile.open(path)) {
            List<String> ids = new ArrayList<>();
            UncheckedIOException e = assertThrows(UncheckedIOException.class, () -> {
                for (Spectrum s : file.spectra())
                    ids.add(s.nativeId());
            });
            assertInstanceOf(MalformedDataException.class, e.getCause());
            assertTrue(e.getMessage().contains(damage(held)), e.getMessage());
            assertEquals(List.of("scan=1", "scan=2"), ids);
        }
        try (MsFile file = MsFile.open(path)) {
            UncheckedIOException e = assertThrows(UncheckedIOException.class, () -> file.stream().map(Spectrum::nativeId).toList());
            assertTrue(e.getMessage().contains(damage(held)), e.getMessage());
        }
        // The adapter reads the whole list when it opens and answers no count before: it
        // gives what the content holds.
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(path.toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
            assertEquals(held, a.scanCount());
            for (long i = 0; i < a.scanCount(); ++i) {
                a.getScanHeader(i, h);
                a.getScanPeaks(i, v);
                assertEquals(i + 1, h.getAcquisitionNum());
                assertEquals(h.getPeaksCount(), v.size() / 2);
            }
        }
    }
}
