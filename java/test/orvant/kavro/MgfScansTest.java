package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;

import org.junit.jupiter.api.Test;

import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;

// MGF spectra named by their TITLE and found by the first number of their SCANS line
// (testdata/scans-and-titles.mgf: SCANS=1200, SCANS=1300-1305, SCANS=1,7, none).
class MgfScansTest {
    static final Path FILE = MsFileTest.TESTDATA.resolve("scans-and-titles.mgf");

    @Test
    void findsSpectraByScansAndNamesThemByTitle() throws Exception {
        int[] numbers = {1200, 1300, 1, 3};  // the last one has no SCANS: its id's index=3
        String[] titles = {"Single scan", "Merged range", "Scan list whose first number is a position",
                           "Without scans"};
        try (MsFile file = MsFile.open(FILE)) {
            assertEquals(4, file.spectrumCount());
            for (int i = 0; i < 4; ++i) {
                Spectrum s = file.spectrum(i);
                assertEquals(numbers[i], s.scanNumber(), "spectrum " + i);
                assertEquals(titles[i], s.title().orElseThrow(), "spectrum " + i);
                assertEquals(i, file.findByScanNumber(numbers[i]).orElseThrow().index(), "spectrum " + i);
            }
            // Only a first number finds; "index=1" and "index=2" number positions, not scans.
            for (int missing : new int[] {1303, 1305, 7, 0, 2})
                assertTrue(file.findByScanNumber(missing).isEmpty(), "scan number " + missing);
            Spectrum merged = file.findByScanNumber(1300).orElseThrow();
            assertEquals("Merged range", merged.title().orElseThrow());
            assertEquals(512.3, merged.precursorMz().getAsDouble());
            assertEquals(3, merged.precursorCharge().getAsInt());
            assertEquals(75, merged.retentionTime().getAsDouble());
        }
    }

    // The scan-reader records keep numbering the spectra by their ids.
    @Test
    void adapterRecordsKeepTheIdNumbers() {
        try (kavro_VaskAdapter adapter = new kavro_VaskAdapter(FILE.toString());
             ScanHeaderStruct h = new ScanHeaderStruct()) {
            assertEquals(4, adapter.scanCount());
            for (int i = 0; i < 4; ++i) {
                adapter.getScanHeader(i, h);
                assertEquals(i, h.getAcquisitionNum());
                assertEquals(i, adapter.index(i));
            }
        }
    }
}
