package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Optional;
import java.util.OptionalInt;
import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

// Parameters with their places, typed data arrays, lookups by id and scan number, a stated
// charge of 0 and the run header, from testdata/terms/terms.mzML (plain and gzip).
class TermsTest {
    static final String FILE = "terms/terms.mzML";

    static MsFile open(String name) throws MsFileException {
        return MsFile.open(MsFileTest.TESTDATA.resolve(name));
    }

    /** The term at where with this accession or user parameter name. */
    static Term find(List<Term> terms, String where, String key) {
        return terms.stream()
            .filter(t -> t.where().equals(where) && (t.accession().equals(key) || t.isUserParam() && t.name().equals(key)))
            .findFirst()
            .orElseThrow(() -> new AssertionError("no " + key + " at " + where + " in " + terms));
    }

    static Stream<Arguments> spectrumTerms() {
        return Stream.of(
            Arguments.of(0, new Term("scan", "MS:1000016", "scan start time", "1.5", "UO:0000031", "minute", "")),
            Arguments.of(0, new Term("data array", "MS:1001479", "null-terminated ASCII string", "", "", "", "")),
            Arguments.of(1, new Term("spectrum", "MS:1000580", "MSn spectrum", "", "", "", "")),  // from the group
            Arguments.of(1, new Term("spectrum", "", "method", "top3", "", "", "xsd:string")),
            Arguments.of(1, new Term("selected ion", "MS:1000041", "charge state", "0", "", "", "")),
            Arguments.of(1, new Term("selected ion", "", "monoisotopic guess", "445.33", "MS:1000040", "m/z",
                                     "xsd:double")),
            Arguments.of(1, new Term("activation", "MS:1000509", "activation energy", "35", "UO:0000266",
                                     "electronvolt", "")),
            Arguments.of(1, new Term("isolation window", "MS:1000827", "isolation window target m/z", "445.3",
                                     "MS:1000040", "m/z", "")),
            Arguments.of(1, new Term("product", "MS:1000827", "isolation window target m/z", "300.2", "MS:1000040",
                                     "m/z", "")));
    }

    @ParameterizedTest(name = "spectrum {0}: {1}")
    @MethodSource("spectrumTerms")
    void spectrumTermWithItsPlace(int index, Term expected) throws Exception {
        for (String name : List.of(FILE, FILE + ".gz")) {
            try (MsFile file = open(name)) {
                String key = expected.isUserParam() ? expected.name() : expected.accession();
                assertEquals(expected, find(file.terms(index), expected.where(), key), name);
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {FILE, FILE + ".gz"})
    void chromatogramAndRunTerms(String name) throws Exception {
        try (MsFile file = open(name)) {
            List<Term> srm = file.chromatogramTerms(1);
            assertEquals("y3", find(srm, "chromatogram", "transition").value());
            assertEquals("22", find(srm, "activation", "MS:1000045").value());
            assertEquals("electronvolt", find(srm, "activation", "MS:1000045").unitName());
            assertThrows(IndexOutOfBoundsException.class, () -> file.chromatogramTerms(2));
            List<Term> run = file.runTerms();
            assertEquals("jd", find(run, "run", "operator").value());
            assertEquals("Thermo Fisher Scientific instrument model", find(run, "instrument", "MS:1000483").name());
            assertEquals("orbitrap", find(run, "analyzer", "MS:1000484").name());
            assertEquals("0123456789abcdef0123456789abcdef01234567", find(run, "source file", "MS:1000569").value());
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {FILE, FILE + ".gz"})
    void stringAndIntegerArrays(String name) throws Exception {
        try (MsFile file = open(name)) {
            List<DataArray> arrays = file.dataArrays(0);
            DataArray strings = arrays.get(2);
            assertTrue(strings.isStrings());
            assertEquals("annotation", strings.name());
            assertEquals(List.of("a", "bc", "", "d"), strings.strings());
            assertEquals(0, strings.values().length);
            DataArray integers = arrays.get(3);
            assertEquals(DataArray.INT64_TYPE, integers.dataType());
            assertArrayEquals(new long[] {9007199254740993L, -1}, integers.integers().orElseThrow());
            DataArray noStrings = arrays.get(4);
            assertTrue(noStrings.isStrings());
            assertTrue(noStrings.strings().isEmpty());
            assertFalse(arrays.get(0).integers().isPresent());
            assertEquals(List.of("y1", "b2"), file.dataArrays(1).get(2).strings());
            DataArray empty = file.dataArrays(2).get(0);  // no values, and no string array
            assertFalse(empty.isStrings());
            assertEquals("MS:1000523", empty.dataType());
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {FILE, FILE + ".gz"})
    void lookups(String name) throws Exception {
        try (MsFile file = open(name)) {
            // Spectra 1 and 2 are both scan 6; the first answers.
            assertEquals(1, file.findByScanNumber(6).orElseThrow().index());
            assertArrayEquals(new int[] {1, 2}, file.findAllByScanNumber(6));
            assertArrayEquals(new int[0], file.findAllByScanNumber(7));
            assertEquals(2, file.findById("controllerType=0 controllerNumber=1 scan=6").orElseThrow().index());
            assertTrue(file.findById("scan=6").isEmpty());
            assertEquals("SRM SIC 445.3,300.2", file.findChromatogramById("SRM SIC 445.3,300.2").orElseThrow().id());
            assertTrue(file.findChromatogramById("BPC").isEmpty());
            assertThrows(NullPointerException.class, () -> file.findById(null));
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {FILE, FILE + ".gz"})
    void chargeZeroRunIdAndBareVendor(String name) throws Exception {
        try (MsFile file = open(name)) {
            assertEquals(OptionalInt.of(0), file.spectrum(1).precursorCharge());
            assertEquals(OptionalInt.empty(), file.spectrum(2).precursorCharge());
            assertEquals(Optional.of("ru_0"), file.runInfo().runId());
            Instrument instrument = file.instrument();
            assertEquals(Optional.of("Thermo Fisher Scientific"), instrument.manufacturer());
            assertEquals(Optional.empty(), instrument.model());
        }
    }
}
