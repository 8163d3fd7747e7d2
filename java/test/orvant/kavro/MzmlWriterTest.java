package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InterruptedIOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// MzmlWriter from Java: a file converted with filters (a Java predicate among them), read
// spectra written back with new arrays and their terms kept, spectra made from arrays,
// and what a writer leaves when it is not finished or may not write.
class MzmlWriterTest {
    static final Path TESTDATA = Paths.get(System.getProperty("kavro.testdata", "testdata"));
    static final Path INPUT = TESTDATA.resolve("FileConverter_29_output.mzML");

    // The terms but those that say how arrays are stored and the sums of the peaks.
    private static List<String> termsOf(MsFile f, int i) throws MsFileException {
        List<String> skip = List.of("MS:1000521", "MS:1000523", "MS:1000574", "MS:1000576", "MS:1002312", "MS:1002314",
                                    "MS:1002746", "MS:1002748", "MS:1003780", "MS:1003781", "MS:1000285", "MS:1000504", "MS:1000505",
                                    "MS:1000527", "MS:1000528", "MS:1000786");
        return f.terms(i).stream().filter(t -> !skip.contains(t.accession()))
            .map(t -> t.where() + " " + t.accession() + " " + t.value()).collect(Collectors.toList());
    }

    private static List<String> names(Path dir) throws Exception {
        try (var s = Files.list(dir)) {
            return s.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    @Test
    void convertsWithFiltersAndAPredicate(@TempDir Path dir) throws Exception {
        Path out = dir.resolve("ms2.mzML.gz");
        List<Long> progress = new ArrayList<>();
        ConvertResult r = MzmlWriter.convert(INPUT, out, ConvertOptions.defaults()
            .withWriteOptions(WriteOptions.defaults().withCompression("zstd").withForm(OutputForm.INDEXED_GZIP))
            .withMsLevels(2)
            .withFilter(s -> s.index() % 4 == 1)
            .withProgress((work, done, total) -> progress.add(done)));
        try (MsFile in = MsFile.open(INPUT); MsFile written = MsFile.open(out)) {
            List<Integer> kept = new ArrayList<>();
            for (Spectrum s : in.spectra())
                if (s.msLevel().orElse(0) == 2 && s.index() % 4 == 1)
                    kept.add(s.index());
            assertEquals(kept.size(), r.spectraWritten());
            assertEquals(100, r.spectraRead());
            assertEquals(kept.size(), written.spectrumCount());
            for (int k = 0; k < kept.size(); ++k) {
                Spectrum a = in.spectrum(kept.get(k)), b = written.spectrum(k);
                assertEquals(a.nativeId(), b.nativeId());
                assertArrayEquals(a.mz(), b.mz());
                assertArrayEquals(a.intensity(), b.intensity());
                assertEquals(termsOf(in, kept.get(k)), termsOf(written, k));
            }
            assertFalse(MsFile.check(out).hasErrors());
        }
        assertFalse(progress.isEmpty());
        assertEquals(List.of("ms2.mzML.gz"), names(dir));
    }

    @Test
    void aPredicateThatThrowsEndsTheConversion(@TempDir Path dir) {
        UncheckedIOException e = assertThrows(UncheckedIOException.class, () -> MzmlWriter.convert(INPUT,
            dir.resolve("out.mzML"), ConvertOptions.defaults().withFilter(s -> {
                throw new UncheckedIOException(new MalformedDataException("no"));
            })));
        assertEquals("no", e.getCause().getMessage());
        assertTrue(dir.toFile().list().length == 0);
    }

    @Test
    void anInterruptEndsTheConversion(@TempDir Path dir) {
        Thread.currentThread().interrupt();
        try {
            assertThrows(InterruptedIOException.class, () -> MzmlWriter.convert(INPUT, dir.resolve("out.mzML"),
                ConvertOptions.defaults()));
        } finally {
            Thread.interrupted();
        }
        assertTrue(dir.toFile().list().length == 0);
    }

    @Test
    void readSpectraWithNewArraysKeepTheirTerms(@TempDir Path dir) throws Exception {
        Path out = dir.resolve("recalibrated.mzML");
        try (MsFile in = MsFile.open(INPUT);
             MzmlWriter w = MzmlWriter.create(out, WriteOptions.defaults().withCompression("zstd-shuffle"), in)) {
            for (Spectrum s : in.spectra()) {
                double[] mz = s.mz().clone();
                for (int k = 0; k < mz.length; ++k)
                    mz[k] *= 1 + 3e-6;
                w.write(s, mz, s.intensity());
            }
            w.writeChromatograms(in);
            assertThrows(IllegalArgumentException.class, () -> w.write(in.spectrum(0), new double[2], new double[3]));
            w.finish();
            assertTrue(w.isFinished());
        }
        try (MsFile in = MsFile.open(INPUT); MsFile written = MsFile.open(out)) {
            assertEquals(in.spectrumCount(), written.spectrumCount());
            for (int i = 0; i < in.spectrumCount(); ++i) {
                double[] mz = in.spectrum(i).mz();
                double[] got = written.spectrum(i).mz();
                assertEquals(mz.length, got.length);
                for (int k = 0; k < mz.length; ++k)
                    assertEquals(mz[k] * (1 + 3e-6), got[k]);
                assertEquals(termsOf(in, i), termsOf(written, i));
            }
            assertTrue(written.runTerms().stream().anyMatch(
                t -> t.accession().equals("MS:1000569") && t.where().equals("source file")));
        }
    }

    @Test
    void newSpectraFromArraysAndFields(@TempDir Path dir) throws Exception {
        Path out = dir.resolve("new.mzML");
        double[] mz = {100.5, 200.25, 300.125};
        double[] intensity = {3, 9, 4};
        try (MzmlWriter w = MzmlWriter.create(out, WriteOptions.defaults())) {
            w.write(NewSpectrum.of(mz, intensity).withRetentionTime(12.5).withPolarity(Polarity.POSITIVE)
                .withCentroid(true));
            w.write(NewSpectrum.of(mz, intensity).withId("scan=42").withMsLevel(2).withPrecursor(445.12, 3)
                .withTerm("MS:1000512", "ITMS + c NSI d Full ms2", ""));
            assertThrows(IllegalArgumentException.class,
                () -> w.write(NewSpectrum.of(mz, intensity).withTerm("MS:9999999", "", "")));
            w.finish();
        }
        try (MsFile f = MsFile.open(out)) {
            assertEquals(2, f.spectrumCount());
            Spectrum a = f.spectrum(0), b = f.spectrum(1);
            assertEquals("scan=1", a.nativeId());
            assertEquals(12.5, a.retentionTime().getAsDouble());
            assertEquals(Polarity.POSITIVE, a.polarity());
            assertEquals(true, a.centroid().get());
            assertEquals(16, a.totalIonCurrent().getAsDouble());
            assertTrue(a.totalIonCurrentFromFile());
            assertArrayEquals(mz, a.mz());
            assertEquals("scan=42", b.nativeId());
            assertEquals(2, b.msLevel().getAsInt());
            assertEquals(445.12, b.precursorMz().getAsDouble());
            assertEquals(3, b.precursorCharge().getAsInt());
            assertTrue(f.terms(1).stream().anyMatch(t -> t.accession().equals("MS:1000512")
                && t.value().equals("ITMS + c NSI d Full ms2")));
        }
    }

    @Test
    void anUnfinishedWriterLeavesNothing(@TempDir Path dir) throws Exception {
        Path out = dir.resolve("out.mzML");
        try (MzmlWriter w = MzmlWriter.create(out, WriteOptions.defaults())) {
            w.write(NewSpectrum.of(new double[] {1}, new double[] {2}));
        }
        assertTrue(dir.toFile().list().length == 0);
    }

    @Test
    void anExistingFileOrTheInputIsNotWritten(@TempDir Path dir) throws Exception {
        Path out = dir.resolve("out.mzML");
        Files.writeString(out, "keep");
        WriteFailedException e = assertThrows(WriteFailedException.class,
            () -> MzmlWriter.convert(INPUT, out, ConvertOptions.defaults()));
        assertEquals("Cannot write " + out + ": the file exists", e.getMessage());
        assertEquals("keep", Files.readString(out));
        Path input = dir.resolve("in.mzML");
        Files.copy(INPUT, input);
        try (MsFile in = MsFile.open(input)) {
            assertThrows(WriteFailedException.class,
                () -> MzmlWriter.create(input, WriteOptions.defaults().withOverwrite(true), in));
        }
        assertThrows(WriteFailedException.class, () -> MzmlWriter.convert(input, input,
            ConvertOptions.defaults().withWriteOptions(WriteOptions.defaults().withOverwrite(true))));
        assertEquals(Files.size(INPUT), Files.size(input));
    }
}
