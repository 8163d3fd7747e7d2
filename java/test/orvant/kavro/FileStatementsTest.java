package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Optional;
import java.util.OptionalDouble;
import java.util.OptionalInt;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

// What a file states, told apart from what kavro adds: header terms kavro adds, ids several
// spectra share, "scan=N" ids under another declared format, an mzXML precursor without a
// scan, every precursor with its selected ions, the format read, and pre-release mzML.
class FileStatementsTest {
    static final String SHARED_IDS = "ids/shared-ids.mzML";

    @ParameterizedTest
    @ValueSource(strings = {"terms/terms.mzML", SHARED_IDS, "MzXMLFile_1.mzXML", "pyteomics-test.mgf"})
    void kavrosSoftwareIsNotTheFiles(String name) throws Exception {
        try (MsFile file = TermsTest.open(name)) {
            List<Term> run = file.runTerms();
            assertTrue(run.stream().noneMatch(t -> t.where().equals("software") && t.accession().equals("MS:1000615")),
                       run.toString());
            assertEquals(1, run.stream()
                .filter(t -> t.where().equals("software, added by kavro") && t.accession().equals("MS:1000615"))
                .count());
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {SHARED_IDS, SHARED_IDS + ".gz"})
    void sharedIdsAndScanIds(String name) throws Exception {
        try (MsFile file = TermsTest.open(name)) {
            assertEquals(1, file.findById("spectrum=11").orElseThrow().index());
            assertArrayEquals(new int[] {1, 2}, file.findAllById("spectrum=11"));
            assertArrayEquals(new int[] {3}, file.findAllById("scan=80"));
            assertArrayEquals(new int[0], file.findAllById("spectrum=12"));
            assertThrows(NullPointerException.class, () -> file.findAllById(null));
            // The file declares the spectrum identifier format and writes scan=79 too.
            assertEquals(79, file.spectrum(0).scanNumber());
            assertArrayEquals(new int[] {0}, file.findAllByScanNumber(79));
            assertEquals(0, file.findByScanNumber(79).orElseThrow().index());
            assertArrayEquals(new int[0], file.findAllByScanNumber(1));
        }
    }

    @Test
    void noPrecursorReferenceWithoutAPrecursorScan() throws Exception {
        try (MsFile file = TermsTest.open("ids/precursor-without-scan.mzXML")) {
            Spectrum without = file.spectrum(1);
            assertEquals(Optional.empty(), without.precursorNativeId());
            assertEquals(Optional.empty(), without.precursors().get(0).spectrumNativeId());
            assertEquals(OptionalDouble.of(445.3), without.precursorMz());
            assertEquals(Optional.of(file.spectrum(0).nativeId()), file.spectrum(2).precursorNativeId());
        }
    }

    static Stream<Arguments> selectedIons() {
        return Stream.of(
            Arguments.of(0, 0, OptionalDouble.of(445.34), OptionalInt.of(2), OptionalDouble.of(1200), List.of()),
            Arguments.of(0, 1, OptionalDouble.of(445.84), OptionalInt.empty(), OptionalDouble.empty(), List.of(3)),
            Arguments.of(1, 0, OptionalDouble.of(600.51), OptionalInt.of(3), OptionalDouble.of(50), List.of()));
    }

    @ParameterizedTest(name = "precursor {0} ion {1}")
    @MethodSource("selectedIons")
    void everyPrecursorWithItsSelectedIons(int precursor, int ion, OptionalDouble mz, OptionalInt charge,
                                           OptionalDouble intensity, List<Integer> possibleCharges) throws Exception {
        for (String name : List.of(SHARED_IDS, SHARED_IDS + ".gz")) {
            try (MsFile file = TermsTest.open(name)) {
                Spectrum s = file.spectrum(1);
                assertEquals(2, s.precursors().size());
                SelectedIon found = s.precursors().get(precursor).selectedIons().get(ion);
                assertEquals(mz, found.mz());
                assertEquals(charge, found.charge());
                assertEquals(intensity, found.intensity());
                assertEquals(possibleCharges, found.possibleCharges());
                assertTrue(found.terms().stream().allMatch(t -> t.where().equals("selected ion")));
                // The same through the spectra read with their peaks.
                assertEquals(s.precursors(), file.spectraWithPeaks().skip(1).findFirst().orElseThrow().spectrum()
                    .precursors());
            }
        }
    }

    @Test
    void precursorsKeepTheFirstPrecursorsAccessors() throws Exception {
        try (MsFile file = TermsTest.open(SHARED_IDS)) {
            Spectrum s = file.spectrum(1);
            Precursor first = s.precursors().get(0);
            Precursor second = s.precursors().get(1);
            assertEquals(Optional.of("scan=79"), first.spectrumNativeId());
            assertEquals(s.precursorNativeId(), first.spectrumNativeId());
            assertEquals(s.isolationWindow(), first.isolationWindow());
            assertEquals(OptionalDouble.of(35), first.collisionEnergy());
            assertEquals(Optional.of("high-energy collision-induced dissociation"), second.activation());
            assertEquals(600.5, second.isolationWindow().orElseThrow().targetMz());
            assertEquals(OptionalDouble.of(445.34), s.precursorMz());
            assertEquals(OptionalInt.of(2), s.precursorCharge());
            assertEquals(List.of(), file.spectrum(0).precursors());
        }
    }

    static Stream<Arguments> readFormats() {
        return Stream.of(
            Arguments.of("terms/terms.mzML.gz", new ReadFormat("mzML", Optional.of("1.1.0"), Optional.of(false), "gzip")),
            Arguments.of("FileConverter_29_output.mzML",
                         new ReadFormat("mzML", Optional.of("1.1.0"), Optional.of(true), "none")),
            Arguments.of("igzip/FileConverter_29_output.small.mzML.gz",
                         new ReadFormat("mzML", Optional.of("1.1.0"), Optional.of(true), "self-indexed gzip")),
            Arguments.of("pyteomics-test.mzXML", new ReadFormat("mzXML", Optional.of("2.0"), Optional.of(true), "none")),
            Arguments.of("pyteomics-test.mgf", new ReadFormat("MGF", Optional.empty(), Optional.of(false), "none")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("readFormats")
    void theFormatReadBesideTheSourceFiles(String name, ReadFormat expected) throws Exception {
        try (MsFile file = TermsTest.open(name)) {
            assertEquals(expected, file.runInfo().readFormat());
        }
    }

    @Test
    void theSourceFilesFormatStaysTheFiles() throws Exception {
        try (MsFile file = TermsTest.open(SHARED_IDS)) {
            RunInfo run = file.runInfo();
            assertEquals(Optional.of("PSI mzData file"), run.fileFormat());
            assertEquals("mzML", run.readFormat().name());
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"ids/mzml-0.99.mzML", "ids/mzml-0.99-unversioned.mzML"})
    void preReleaseMzMLIsUnsupported(String name) {
        UnsupportedFormatException e = assertThrows(UnsupportedFormatException.class, () -> TermsTest.open(name));
        assertTrue(e.getMessage().contains("a pre-release form of mzML that kavro does not read"), e.getMessage());
    }
}
