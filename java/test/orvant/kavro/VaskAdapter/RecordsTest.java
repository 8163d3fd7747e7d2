package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

class RecordsTest {
    @Test
    void constants() {
        assertEquals(0, tarnwellConstants.mzInt);
        assertEquals(32, tarnwellConstants.SCANTYPE_LENGTH);
        assertEquals(2000, tarnwellConstants.INSTRUMENT_LENGTH);
    }

    @Test
    void newRecordsAreZero() {
        try (ScanHeaderStruct h = new ScanHeaderStruct();
             RunHeaderStruct r = new RunHeaderStruct();
             InstrumentStruct i = new InstrumentStruct()) {
            double[] numbers = {h.getSeqNum(), h.getAcquisitionNum(), h.getMsLevel(), h.getPeaksCount(),
                h.getTotIonCurrent(), h.getRetentionTime(), h.getBasePeakMZ(), h.getBasePeakIntensity(),
                h.getCollisionEnergy(), h.getIonisationEnergy(), h.getLowMZ(), h.getHighMZ(),
                h.getPrecursorScanNum(), h.getPrecursorMZ(), h.getPrecursorCharge(), h.getPrecursorIntensity(),
                h.getMergedScan(), h.getMergedResultScanNum(), h.getMergedResultStartScanNum(),
                h.getMergedResultEndScanNum(), h.getFilePosition(),
                r.getScanCount(), r.getLowMZ(), r.getHighMZ(), r.getStartMZ(), r.getEndMZ(),
                r.getDStartTime(), r.getDEndTime()};
            for (double n : numbers)
                assertEquals(0.0, n);
            String[] texts = {h.getScanType(), i.getManufacturer(), i.getModel(), i.getIonisation(),
                i.getAnalyzer(), i.getDetector()};
            for (String t : texts)
                assertEquals("", t);
        }
    }

    // Distinct values in every field: an accessor wired to the wrong field shows up.
    @Test
    void everyFieldKeepsItsOwnValue() {
        try (ScanHeaderStruct h = new ScanHeaderStruct()) {
            h.setSeqNum(1);
            h.setAcquisitionNum(2);
            h.setMsLevel(3);
            h.setPeaksCount(4);
            h.setTotIonCurrent(5.5);
            h.setRetentionTime(6.5);
            h.setBasePeakMZ(7.5);
            h.setBasePeakIntensity(8.5);
            h.setCollisionEnergy(9.5);
            h.setIonisationEnergy(10.5);
            h.setLowMZ(11.5);
            h.setHighMZ(12.5);
            h.setPrecursorScanNum(13);
            h.setPrecursorMZ(14.5);
            h.setPrecursorCharge(-15);
            h.setPrecursorIntensity(16.5);
            h.setScanType("Zoom");
            h.setMergedScan(17);
            h.setMergedResultScanNum(18);
            h.setMergedResultStartScanNum(19);
            h.setMergedResultEndScanNum(20);
            h.setFilePosition(1L << 40);
            assertEquals(1, h.getSeqNum());
            assertEquals(2, h.getAcquisitionNum());
            assertEquals(3, h.getMsLevel());
            assertEquals(4, h.getPeaksCount());
            assertEquals(5.5, h.getTotIonCurrent());
            assertEquals(6.5, h.getRetentionTime());
            assertEquals(7.5, h.getBasePeakMZ());
            assertEquals(8.5, h.getBasePeakIntensity());
            assertEquals(9.5, h.getCollisionEnergy());
            assertEquals(10.5, h.getIonisationEnergy());
            assertEquals(11.5, h.getLowMZ());
            assertEquals(12.5, h.getHighMZ());
            assertEquals(13, h.getPrecursorScanNum());
            assertEquals(14.5, h.getPrecursorMZ());
            assertEquals(-15, h.getPrecursorCharge());
            assertEquals(16.5, h.getPrecursorIntensity());
            assertEquals("Zoom", h.getScanType());
            assertEquals(17, h.getMergedScan());
            assertEquals(18, h.getMergedResultScanNum());
            assertEquals(19, h.getMergedResultStartScanNum());
            assertEquals(20, h.getMergedResultEndScanNum());
            assertEquals(1L << 40, h.getFilePosition());
        }
        try (RunHeaderStruct r = new RunHeaderStruct()) {
            r.setScanCount(7);
            r.setLowMZ(1.5);
            r.setHighMZ(2.5);
            r.setStartMZ(3.5);
            r.setEndMZ(4.5);
            r.setDStartTime(5.5);
            r.setDEndTime(6.5);
            assertEquals(7, r.getScanCount());
            assertEquals(1.5, r.getLowMZ());
            assertEquals(2.5, r.getHighMZ());
            assertEquals(3.5, r.getStartMZ());
            assertEquals(4.5, r.getEndMZ());
            assertEquals(5.5, r.getDStartTime());
            assertEquals(6.5, r.getDEndTime());
        }
        try (InstrumentStruct i = new InstrumentStruct()) {
            i.setManufacturer("a");
            i.setModel("b");
            i.setIonisation("c");
            i.setAnalyzer("d");
            i.setDetector("e");
            assertEquals("a", i.getManufacturer());
            assertEquals("b", i.getModel());
            assertEquals("c", i.getIonisation());
            assertEquals("d", i.getAnalyzer());
            assertEquals("e", i.getDetector());
        }
    }

    @Test
    void textFieldsAreCutToTheirLengthAndNullStoresEmpty() {
        try (ScanHeaderStruct h = new ScanHeaderStruct(); InstrumentStruct i = new InstrumentStruct()) {
            String forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
            h.setScanType(forty);
            assertEquals(forty.substring(0, 31), h.getScanType());
            h.setScanType("Full");  // a shorter text leaves nothing of the longer one
            assertEquals("Full", h.getScanType());
            h.setScanType(null);
            assertEquals("", h.getScanType());

            i.setModel("x".repeat(2500));
            assertEquals("x".repeat(1999), i.getModel());
            i.setModel(null);
            assertEquals("", i.getModel());
        }
    }

    @Test
    void nonAsciiTextIsCutBetweenCharacters() {
        try (ScanHeaderStruct h = new ScanHeaderStruct()) {
            // 30 ASCII characters, then characters of two and four bytes: a cut at byte 31
            // would split them.
            String base = "x".repeat(30);
            h.setScanType(base + "é" + "z");
            assertEquals(base, h.getScanType());
            h.setScanType(base.substring(1) + "é");
            assertEquals(base.substring(1) + "é", h.getScanType());
            h.setScanType("Zoom \uD83D\uDD2C");  // a supplementary character survives the round trip
            assertEquals("Zoom \uD83D\uDD2C", h.getScanType());
        }
    }

    // Every text field gives back what Java set: NUL and supplementary characters included
    // (the library hands them on as UTF-8); a surrogate without its other half is no
    // character and comes back as U+FFFD.
    @Test
    void textFieldsGiveBackWhatWasSet() {
        String[][] cases = {  // set, read back
            {"Full", "Full"},
            {"Zo\u0000m", "Zo\u0000m"},
            {"\u0000\u0000x", "\u0000\u0000x"},
            {"caf\u00e9 \u20ac", "caf\u00e9 \u20ac"},
            {"\uD83D\uDE00", "\uD83D\uDE00"},
            {"\uDBFF\uDFFF", "\uDBFF\uDFFF"},  // U+10FFFF
            {"a\uD83Db", "a\uFFFDb"},            // lone high surrogate
            {"a\uDE00", "a\uFFFD"},              // lone low surrogate
            {"\uDE00\uD83D", "\uFFFD\uFFFD"},   // a pair the wrong way round
            {"Zo\u0000\u00e9\uD83D\uDE00", "Zo\u0000\u00e9\uD83D\uDE00"},
            {"x\u0000", "x"},  // a NUL at the end cannot be told from the padding
        };
        try (ScanHeaderStruct h = new ScanHeaderStruct(); InstrumentStruct i = new InstrumentStruct()) {
            for (String[] c : cases) {
                h.setScanType(c[0]);
                assertEquals(c[1], h.getScanType(), "scanType " + c[0]);
                i.setManufacturer(c[0]);
                i.setModel(c[0]);
                i.setIonisation(c[0]);
                i.setAnalyzer(c[0]);
                i.setDetector(c[0]);
                String[] back = {i.getManufacturer(), i.getModel(), i.getIonisation(), i.getAnalyzer(), i.getDetector()};
                for (String b : back)
                    assertEquals(c[1], b, "instrument text " + c[0]);
            }
        }
    }

    @Test
    void closedRecordsRefuseUse() {
        ScanHeaderStruct h = new ScanHeaderStruct();
        h.close();
        h.close();  // a second close does nothing
        assertTrue(h.isClosed());
        IllegalStateException e = assertThrows(IllegalStateException.class, h::getSeqNum);
        assertEquals("ScanHeaderStruct is closed", e.getMessage());
        assertThrows(IllegalStateException.class, () -> h.setScanType("Full"));
    }
}
