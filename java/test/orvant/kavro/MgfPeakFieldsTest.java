package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// What MGF peak lines and headers hold beyond m/z and intensity, as MsFile shows it: the
// annotations of testdata/annotated.mgf (8 and 11 peaks), the charge column of
// testdata/pyteomics-test.mgf, the unmapped keys of testdata/GNPSExport_1_out.mgf, and
// peak lines whose numbers no writer writes.
class MgfPeakFieldsTest {
    static MsFile open(String name) throws MsFileException {
        return MsFile.open(MsFileTest.TESTDATA.resolve(name));
    }

    @Test
    void annotatedPeakLinesReadWithTheirAnnotations() throws Exception {
        List<List<String>> annotations = List.of(
            List.of("b1+1", "y1+1", "b2+1", "y2+1", "b3+1", "y3+1", "b4+1", "y4+1"),
            List.of("y1-NH3+1", "y1+1", "", "b2+1", "y2+1", "b3+1", "", "y6+2", "y4+1", "y5+1", "y6+1"));
        try (MsFile file = open("annotated.mgf")) {
            assertEquals(2, file.spectrumCount());
            for (int i = 0; i < 2; ++i) {
                int peaks = annotations.get(i).size();
                assertEquals(peaks, file.peaks(i).size(), "spectrum " + i);
                assertEquals(peaks, file.spectrum(i).peakCount(), "spectrum " + i);
                List<DataArray> arrays = file.dataArrays(i);
                assertEquals(3, arrays.size(), "spectrum " + i);
                DataArray a = arrays.get(2);
                assertTrue(a.isStrings());
                assertEquals("peak annotation", a.name());
                assertEquals(annotations.get(i), a.strings(), "spectrum " + i);
            }
            assertEquals(138.0, file.peaks(0).mz()[0]);
        }
    }

    @Test
    void aChargeColumnIsAChargeArray() throws Exception {
        try (MsFile file = open("pyteomics-test.mgf")) {
            assertEquals(2, file.dataArrays(0).size());  // no third column
            DataArray charges = file.dataArrays(1).get(2);
            assertEquals("MS:1000516", charges.accession());
            assertEquals(DataArray.INT32_TYPE, charges.dataType());
            assertEquals(List.of(), charges.strings());
            assertArrayEquals(new long[] {3, 2, 1, 1, 1, 1}, charges.integers().orElseThrow());
            assertArrayEquals(new double[] {3, 2, 1, 1, 1, 1}, charges.values());
        }
    }

    @Test
    void unmappedKeysAreUserParametersOfTheSpectrum() throws Exception {
        try (MsFile file = open("GNPSExport_1_out.mgf")) {
            List<Term> terms = file.terms(0);
            for (String[] kv : new String[][] {{"OUTPUT", "most_intense"}, {"FEATURE_ID", "e_2271573247273184149"},
                                                {"MSLEVEL", "2"}, {"FILE_INDEX", "379"}})
                assertEquals(new Term("spectrum", "", kv[0], kv[1], "", "", ""), TermsTest.find(terms, "spectrum", kv[0]));
            // The mapped keys keep their terms and are no user parameters.
            assertEquals("1", TermsTest.find(terms, "selected ion", "MS:1000041").value());
            assertTrue(terms.stream().noneMatch(t -> t.isUserParam() && t.name().equals("CHARGE")));
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"nan inf", "100 inf", "0x1p3 5", "100 0x10", "100 1e"})
    void numbersNoWriterWritesAreRefused(String line, @TempDir Path tmp) throws Exception {
        Path p = Files.writeString(tmp.resolve("odd.mgf"), "BEGIN IONS\nTITLE=t\n100 1\n" + line + "\nEND IONS\n");
        try (MsFile file = MsFile.open(p)) {
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.peaks(0));
            assertTrue(e.getMessage().contains("Error parsing line 4, offset 25: " + line), e.getMessage());
        }
    }
}
