package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.io.UncheckedIOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import java.util.Optional;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.stream.Collectors;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// MsFile's lookups by time and precursor and its ion chromatograms on a file with unsorted
// times, MS3, missing and forward precursor references, spectra without a time or an MS
// level and unsorted m/z arrays, plain and gzip, each checked against a reading of every
// spectrum and its peaks.
class TimeAndXicTest {
    record Planned(String id, int level, double rt, String ref, double precursorMz, double[] mz, double[] intensity) {
    }

    static List<Planned> fixture() {
        List<Planned> s = new ArrayList<>(List.of(
            new Planned("scan=0", 2, 8.0, null, 500, new double[] {150}, new double[] {1}),
            new Planned("scan=1", 1, 10.0, null, Double.NaN, new double[] {100, 200, 300}, new double[] {10, 20, 30}),
            new Planned("scan=2", 2, 10.5, "scan=1", 200, new double[] {50}, new double[] {1}),
            new Planned("scan=3", 3, 10.7, "scan=2", 150, new double[] {40}, new double[] {1}),
            new Planned("scan=4", 1, 9.0, null, Double.NaN, new double[] {300.001, 100, 200.0005}, new double[] {5, 6, 7}),
            new Planned("scan=5", 2, Double.NaN, "scan=99", 100, new double[] {80}, new double[] {3}),
            new Planned("scan=6", 0, 12.0, null, Double.NaN, new double[] {100.0002}, new double[] {4}),
            new Planned("scan=7", 1, 12.0, null, Double.NaN, new double[] {100.0001, 100.0003}, new double[] {1, 2}),
            new Planned("scan=8", 2, 12.1, "scan=9", 200, new double[] {90}, new double[] {1}),
            new Planned("scan=9", 3, 12.2, null, 90, new double[] {30}, new double[] {1})));
        Random random = new Random(3);
        for (int cycle = 0; cycle < 30; ++cycle) {
            double t = 20 + cycle - (cycle % 5 == 2 ? 4 : 0) + random.nextDouble();
            double[] mz = new double[40], in = new double[40];
            for (int k = 0; k < mz.length; ++k) {
                mz[k] = 100 + 900 * random.nextDouble();
                in[k] = 1000 * random.nextDouble();
            }
            if (cycle % 2 == 0)
                java.util.Arrays.sort(mz);
            String survey = "scan=" + s.size();
            s.add(new Planned(survey, 1, t, null, Double.NaN, mz, in));
            s.add(new Planned("scan=" + s.size(), 2, t + 0.1, survey, 400, new double[] {1}, new double[] {1}));
            s.add(new Planned("scan=" + s.size(), 2, t + 0.2, null, 401, new double[] {1}, new double[] {1}));
        }
        return s;
    }

    static String array(double[] values, String accession) {
        ByteBuffer b = ByteBuffer.allocate(8 * values.length).order(ByteOrder.LITTLE_ENDIAN);
        for (double v : values)
            b.putDouble(v);
        String text = Base64.getEncoder().encodeToString(b.array());
        return "<binaryDataArray encodedLength=\"" + text.length() + "\">\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\"/>\n"
            + "<cvParam cvRef=\"MS\" accession=\"" + accession + "\" name=\"array\"/>\n"
            + "<binary>" + text + "</binary>\n</binaryDataArray>\n";
    }

    static String document(List<Planned> specs) {
        StringBuilder d = new StringBuilder("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            + "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" id=\"doc\" version=\"1.1.0\">\n"
            + "<cvList count=\"2\">\n<cv id=\"MS\" fullName=\"MS\" URI=\"https://example.org/ms.obo\"/>\n"
            + "<cv id=\"UO\" fullName=\"UO\" URI=\"https://example.org/uo.obo\"/>\n</cvList>\n"
            + "<fileDescription>\n<fileContent/>\n</fileDescription>\n"
            + "<softwareList count=\"1\">\n<software id=\"sw\" version=\"1\"/>\n</softwareList>\n"
            + "<instrumentConfigurationList count=\"1\">\n<instrumentConfiguration id=\"ic\"/>\n"
            + "</instrumentConfigurationList>\n<dataProcessingList count=\"1\">\n<dataProcessing id=\"dp\"/>\n"
            + "</dataProcessingList>\n<run id=\"run\" defaultInstrumentConfigurationRef=\"ic\">\n"
            + "<spectrumList count=\"" + specs.size() + "\" defaultDataProcessingRef=\"dp\">\n");
        for (int k = 0; k < specs.size(); ++k) {
            Planned s = specs.get(k);
            d.append("<spectrum index=\"").append(k).append("\" id=\"").append(s.id()).append("\" defaultArrayLength=\"")
                .append(s.mz().length).append("\">\n");
            if (s.level() > 0)
                d.append("<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"").append(s.level())
                    .append("\"/>\n");
            d.append("<scanList count=\"1\">\n<scan>\n");
            if (!Double.isNaN(s.rt()))
                d.append("<cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"").append(s.rt())
                    .append("\" unitAccession=\"UO:0000010\" unitName=\"second\"/>\n");
            d.append("</scan>\n</scanList>\n");
            if (!Double.isNaN(s.precursorMz()))
                d.append("<precursorList count=\"1\">\n<precursor").append(s.ref() == null ? "" : " spectrumRef=\"" + s.ref() + "\"")
                    .append(">\n<selectedIonList count=\"1\">\n<selectedIon>\n")
                    .append("<cvParam cvRef=\"MS\" accession=\"MS:1000744\" name=\"selected ion m/z\" value=\"")
                    .append(s.precursorMz()).append("\"/>\n</selectedIon>\n</selectedIonList>\n<activation/>\n</precursor>\n")
                    .append("</precursorList>\n");
            d.append("<binaryDataArrayList count=\"2\">\n").append(array(s.mz(), "MS:1000514"))
                .append(array(s.intensity(), "MS:1000515")).append("</binaryDataArrayList>\n</spectrum>\n");
        }
        return d.append("</spectrumList>\n</run>\n</mzML>\n").toString();
    }

    static Path write(Path dir, boolean gzip) throws IOException {
        byte[] text = document(fixture()).getBytes(StandardCharsets.UTF_8);
        if (!gzip)
            return Files.write(dir.resolve("run.mzML"), text);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (GZIPOutputStream z = new GZIPOutputStream(out)) {
            z.write(text);
        }
        return Files.write(dir.resolve("run.mzML.gz"), out.toByteArray());
    }

    // Every spectrum and its peaks, read one by one: what the lookups must agree with.
    static final class Brute {
        final List<Spectrum> s = new ArrayList<>();
        final List<Peaks> peaks = new ArrayList<>();

        Brute(MsFile file) throws IOException {
            for (int i = 0; i < file.spectrumCount(); ++i) {
                s.add(file.spectrum(i));
                peaks.add(file.peaks(i));
            }
        }

        double rt(int i) {
            return s.get(i).retentionTime().orElse(Double.NaN);
        }

        int level(int i) {
            return s.get(i).msLevel().orElse(0);
        }

        int nearest(double t, int level) {
            int best = -1;
            for (int i = 0; i < s.size(); ++i) {
                if (Double.isNaN(rt(i)) || (level != 0 && level(i) != level))
                    continue;
                double d = Math.abs(rt(i) - t);
                if (best < 0 || d < Math.abs(rt(best) - t) || (d == Math.abs(rt(best) - t) && rt(i) < rt(best)))
                    best = i;
            }
            return best;
        }

        int[] between(double from, double to, int level) {
            List<Integer> out = new ArrayList<>();
            for (int i = 0; i < s.size(); ++i)
                if (rt(i) >= from && rt(i) <= to && (level == 0 || level(i) == level))
                    out.add(i);
            return out.stream().mapToInt(Integer::intValue).toArray();
        }

        int precursorOf(int i) {
            Optional<String> ref = s.get(i).precursorNativeId();
            for (int j = 0; j < i; ++j)
                if (ref.isPresent() && s.get(j).nativeId().equals(ref.get()))
                    return j;
            if (level(i) < 2)
                return -1;
            for (int j = i - 1; j >= 0; --j)
                if (level(j) == level(i) - 1)
                    return j;
            return -1;
        }

        double[] xic(double target, Tolerance tol, XicMode mode, int[] spectra) {
            double w = tol.halfWidth(target);
            double[] out = new double[spectra.length];
            for (int k = 0; k < spectra.length; ++k) {
                Peaks p = peaks.get(spectra[k]);
                boolean any = false;
                for (int j = 0; j < p.mz().length; ++j)
                    if (p.mz()[j] >= target - w && p.mz()[j] <= target + w) {
                        out[k] = mode == XicMode.SUM ? out[k] + p.intensity()[j] : any ? Math.max(out[k], p.intensity()[j]) : p.intensity()[j];
                        any = true;
                    }
            }
            return out;
        }
    }

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void lookupsAgreeWithEverySpectrum(boolean gzip, @TempDir Path dir) throws Exception {
        Path path = write(dir, gzip);
        Brute brute;
        try (MsFile f = MsFile.open(path)) {
            brute = new Brute(f);
        }
        try (MsFile file = MsFile.open(path)) {
            for (double t : new double[] {-5, 8, 9.5, 10.25, 11, 12, 12.05, 25.5, 1e6, Double.NaN})
                for (int level = 0; level <= 3; ++level) {
                    int expected = Double.isNaN(t) ? -1 : brute.nearest(t, level);
                    assertEquals(expected, file.spectrumAt(t, level).map(Spectrum::index).orElse(-1), t + " level " + level);
                    assertArrayEquals(brute.between(t, t + 3, level), file.indicesBetween(t, t + 3, level).toArray());
                    assertArrayEquals(brute.between(t, t + 3, level),
                        file.spectraBetween(t, t + 3, level).mapToInt(Spectrum::index).toArray());
                }
            assertEquals(List.of(1, 2, 3, 4, 6, 7),
                file.spectraBetween(9, 12).map(Spectrum::index).collect(Collectors.toList()));
            int seen = 0;
            for (int i = 0; i < brute.s.size(); ++i) {
                assertEquals(brute.precursorOf(i), file.precursorOf(i).map(Spectrum::index).orElse(-1), "spectrum " + i);
                final int survey = i;
                List<Integer> fragments = new ArrayList<>();
                for (int j = 0; j < brute.s.size(); ++j)
                    if (brute.precursorOf(j) == survey)
                        fragments.add(j);
                assertEquals(fragments, file.fragmentsOf(i).stream().map(Spectrum::index).collect(Collectors.toList()));
            }
            for (SpectrumGroup g : file.groups().collect(Collectors.toList())) {
                assertEquals(-1, brute.precursorOf(g.survey().index()));
                for (Spectrum m : g.fragments()) {
                    int top = m.index();
                    while (brute.precursorOf(top) >= 0)
                        top = brute.precursorOf(top);
                    assertEquals(g.survey().index(), top);
                }
                seen += 1 + g.fragments().size();
            }
            assertEquals(brute.s.size(), seen);
            assertThrows(IndexOutOfBoundsException.class, () -> file.precursorOf(brute.s.size()));
        }
    }

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void chromatogramsAgreeWithEveryPeakFromTwoThreads(boolean gzip, @TempDir Path dir) throws Exception {
        Path path = write(dir, gzip);
        Brute brute;
        try (MsFile f = MsFile.open(path)) {
            brute = new Brute(f);
        }
        List<Double> t = new ArrayList<>(List.of(100.0, 200.0, 300.0, 5000.0));
        for (int i = 10; i < brute.s.size(); i += 3)
            for (double mz : brute.peaks.get(i).mz())
                t.add(mz + (t.size() % 3 == 0 ? 0.002 : 0));
        double[] targets = t.stream().mapToDouble(Double::doubleValue).toArray();
        try (MsFile file = MsFile.open(path)) {
            ExecutorService pool = Executors.newFixedThreadPool(2);
            try {
                List<Future<?>> done = new ArrayList<>();
                for (Tolerance tol : new Tolerance[] {Tolerance.ppm(10), Tolerance.da(0.005), Tolerance.da(0)})
                    for (XicMode mode : XicMode.values())
                        for (double[] range : new double[][] {{0, 1e9}, {9, 12.5}, {24, 40}})
                            for (int level = 1; level <= 3; ++level) {
                                final int l = level;
                                done.add(pool.submit(() -> {
                                    Xic x = l == 1 ? file.xic(targets, tol, range[0], range[1], mode)
                                        : file.xic(targets, tol, range[0], range[1], mode, l);
                                    int[] read = brute.between(range[0], range[1], l);
                                    assertArrayEquals(read, x.spectrumIndices());
                                    for (int k = 0; k < read.length; ++k)
                                        assertEquals(brute.rt(read[k]), x.times()[k]);
                                    for (int k = 0; k < targets.length; ++k)
                                        assertArrayEquals(brute.xic(targets[k], tol, mode, read), x.intensities(k),
                                            tol + " " + mode + " MS" + l + " target " + targets[k]);
                                    return null;
                                }));
                            }
                for (Future<?> f : done)
                    f.get();
            } finally {
                pool.shutdown();
            }
            assertThrows(IllegalArgumentException.class, () -> file.xic(new double[] {Double.NaN}, Tolerance.ppm(1), 0, 1, XicMode.SUM));
            assertThrows(IllegalArgumentException.class, () -> file.xic(new double[] {100}, Tolerance.ppm(1), 0, 1, XicMode.SUM, 0));
            assertThrows(IllegalArgumentException.class, () -> Tolerance.ppm(-1));
        }
    }

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void progressIsToldAndAnInterruptEndsTheWork(boolean gzip, @TempDir Path dir) throws Exception {
        Path path = write(dir, gzip);
        List<String> told = new ArrayList<>();
        MsFile.Options options = MsFile.Options.defaults().withProgress(
            (work, done, total) -> told.add(work + " " + done + "/" + total));
        int n = fixture().size();
        try (MsFile file = MsFile.open(path, options)) {
            Thread.currentThread().interrupt();
            try {
                assertThrows(InterruptedIOException.class, () -> file.spectrumAt(10));
            } finally {
                assertTrue(Thread.interrupted());
            }
            assertFalse(told.isEmpty());
            told.clear();
            assertEquals(1, file.spectrumAt(10).get().index());  // built again
            // A total from the first call on (a gzip file's: the count it declares), and a last call.
            assertEquals("time index 0/" + n, told.get(0));
            assertEquals("time index " + n + "/" + n, told.get(told.size() - 1));
            assertTrue(told.stream().allMatch(w -> w.matches("time index [0-9]+/" + n)), told.toString());
            told.clear();
            Xic x = file.xic(new double[] {100}, Tolerance.ppm(5), 0, 1e9, XicMode.SUM);
            int m = x.spectrumIndices().length;
            assertEquals("ion chromatograms " + m + "/" + m, told.get(told.size() - 1));
            assertTrue(told.stream().allMatch(w -> w.startsWith("ion chromatograms ")), told.toString());
            Thread.currentThread().interrupt();
            try {
                assertThrows(InterruptedIOException.class, () -> file.xic(new double[] {100}, Tolerance.ppm(5), 0, 1e9, XicMode.SUM));
            } finally {
                assertTrue(Thread.interrupted());
            }
        }
    }

    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void aGzipCountIsToldAndAnInterruptEndsIt(boolean gzip, @TempDir Path dir) throws Exception {
        Path path = write(dir, gzip);
        int expected;
        try (MsFile plain = MsFile.open(write(dir, false))) {
            expected = plain.spectrumCount();
        }
        List<String> told = new ArrayList<>();
        MsFile.Options options = MsFile.Options.defaults().withProgress((work, done, total) -> told.add(work + " " + done + "/" + total));
        try (MsFile file = MsFile.open(path, options)) {
            if (gzip) {
                Thread.currentThread().interrupt();
                try {
                    UncheckedIOException e = assertThrows(UncheckedIOException.class, file::spectrumCount);
                    assertTrue(e.getCause() instanceof InterruptedIOException);
                } finally {
                    assertTrue(Thread.interrupted());
                }
            }
            assertEquals(expected, file.spectrumCount());  // goes on where the scan stopped
            // Only the gzip scan is told, at the end with every spectrum found.
            assertEquals(gzip ? List.of("spectrum count " + expected + "/" + expected) : List.of(),
                         told.isEmpty() ? told : told.subList(told.size() - 1, told.size()));
        }
    }

    @Test
    void aReopenTakesTheTimeIndexSavedWithTheGzipIndex(@TempDir Path dir) throws Exception {
        Path path = write(dir, true);
        MsFile.Options options = MsFile.Options.savedIndexIn(dir.resolve("index"));
        List<Long> told = new ArrayList<>();
        int[] first;
        try (MsFile file = MsFile.open(path, options.withProgress((w, done, total) -> told.add(done)))) {
            first = file.indicesBetween(0, 1e9, 0).toArray();
            file.chromatogramCount();
        }
        assertFalse(told.isEmpty());
        told.clear();
        try (MsFile file = MsFile.open(path, options.withProgress((w, done, total) -> told.add(done)))) {
            assertArrayEquals(first, file.indicesBetween(0, 1e9, 0).toArray());
        }
        assertEquals(List.of(), told);
    }
}
