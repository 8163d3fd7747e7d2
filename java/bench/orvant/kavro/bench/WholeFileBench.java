package orvant.kavro.bench;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.Future;

import orvant.kavro.MsFile;
import orvant.kavro.MsFileException;
import orvant.kavro.Peaks;
import orvant.kavro.Spectrum;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

/**
 * Whole-file work through the Java binding, for kavro-bench (mode exec). Prints one line
 * "RESULT seconds spectra peaks mzSum intensitySum cpuSeconds"; the time covers the opens
 * and the reads, not the JVM start nor the load of the native library. Modes:
 * <ul>
 * <li>adapter (default): the "peaks" mode of kavro-bench: opens FILE with the scan-reader
 *     adapter and copies every peak list into a Java array with one bulk call</li>
 * <li>msfile: the same through {@link MsFile#spectraWithPeaks()}; the sums are taken per
 *     spectrum, then added up in file order</li>
 * <li>msfile2: the same made parallel, on a pool of two threads, with the same sums</li>
 * <li>loop: the same as the README's first loop reads it, {@code for (Spectrum s :
 *     file.spectra())} then {@code s.peaks()}</li>
 * <li>open1: one {@link MsFile#open(Path)} of FILE and its count (spectra = the count),
 *     which passes a gzip file through once</li>
 * <li>open2: two opens and counts of FILE at once, on two threads (spectra = the sum of
 *     counts)</li>
 * <li>openonly: one {@link MsFile#open(Path)} of FILE alone (spectra = 0)</li>
 * <li>headers: every spectrum's header through {@link MsFile#stream()}, without peaks
 *     (mzSum = the sum of retention times and ms levels)</li>
 * </ul>
 *
 *   java -Dorvant.kavro.tarnwell.library=build/binding/libtarnwell.so \
 *        -cp build/java/kavro-vask.jar:build/java/kavro-vask-bench.jar \
 *        orvant.kavro.bench.WholeFileBench FILE [MODE]
 */
public final class WholeFileBench {
    private WholeFileBench() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 1 || args.length > 2) {
            System.err.println("usage: WholeFileBench FILE [adapter|msfile|msfile2|loop|open1|open2|openonly|headers]");
            System.exit(2);
        }
        String mode = args.length == 2 ? args[1] : "adapter";
        MsFile.version();  // the native library is loaded before the clock starts
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        long c0 = threads.getCurrentThreadCpuTime();
        long t0 = System.nanoTime();
        double[] r;  // spectra, peaks, mzSum, intensitySum
        switch (mode) {
        case "adapter": r = adapter(args[0]); break;
        case "msfile": r = msFile(args[0]); break;
        case "msfile2": r = msFileParallel(args[0], 2); break;
        case "loop": r = msFileLoop(args[0]); break;
        case "open1": r = opens(args[0], 1); break;
        case "open2": r = opens(args[0], 2); break;
        case "openonly": r = openOnly(args[0]); break;
        case "headers": r = msFileHeaders(args[0]); break;
        default:
            System.err.println("unknown mode " + mode);
            System.exit(2);
            return;
        }
        double seconds = (System.nanoTime() - t0) / 1e9;
        double cpu = (threads.getCurrentThreadCpuTime() - c0) / 1e9;
        System.out.println("RESULT " + seconds + " " + (long) r[0] + " " + (long) r[1] + " " + r[2] + " " + r[3] + " "
            + cpu);
    }

    static double[] adapter(String name) {
        double[] r = new double[4];
        try (kavro_VaskAdapter file = new kavro_VaskAdapter(name); vectord v = new vectord()) {
            long n = file.scanCount();
            for (long i = 0; i < n; ++i) {
                file.getScanPeaks(i, v);
                double[] values = v.toArray();
                for (int k = 0; k + 1 < values.length; k += 2) {
                    r[2] += values[k];
                    r[3] += values[k + 1];
                }
                r[0] += 1;
                r[1] += values.length / 2;
            }
        }
        return r;
    }

    static double[] msFile(String name) throws MsFileException {
        double[] r = new double[4];
        try (MsFile file = MsFile.open(Path.of(name))) {
            file.spectraWithPeaks().forEachOrdered(s -> {
                double[] sums = sums(s.peaks());
                r[0] += 1;
                r[1] += s.peaks().size();
                r[2] += sums[0];
                r[3] += sums[1];
            });
        }
        return r;
    }

    static double[] msFileLoop(String name) throws MsFileException {
        double[] r = new double[4];
        try (MsFile file = MsFile.open(Path.of(name))) {
            for (Spectrum s : file.spectra()) {
                Peaks p = s.peaks();
                double[] sums = sums(p);
                r[0] += 1;
                r[1] += p.size();
                r[2] += sums[0];
                r[3] += sums[1];
            }
        }
        return r;
    }

    static double[] msFileHeaders(String name) throws MsFileException {
        double[] r = new double[4];
        try (MsFile file = MsFile.open(Path.of(name))) {
            file.stream().forEachOrdered(s -> {
                r[0] += 1;
                r[2] += s.retentionTime().orElse(0) + s.msLevel().orElse(0);
            });
        }
        return r;
    }

    static double[] msFileParallel(String name, int threads) throws Exception {
        ForkJoinPool pool = new ForkJoinPool(threads);
        try (MsFile file = MsFile.open(Path.of(name))) {
            int n = file.spectrumCount();
            // Each spectrum's sums in its own slots, added up in order at the end: the
            // totals do not depend on which thread read what.
            long[] peaks = new long[n];
            double[] mz = new double[n];
            double[] intensity = new double[n];
            pool.submit(() -> file.spectraWithPeaks().parallel().forEach(s -> {
                double[] sums = sums(s.peaks());
                int i = s.spectrum().index();
                peaks[i] = s.peaks().size();
                mz[i] = sums[0];
                intensity[i] = sums[1];
            })).get();
            double[] r = new double[4];
            for (int i = 0; i < n; ++i) {
                r[1] += peaks[i];
                r[2] += mz[i];
                r[3] += intensity[i];
            }
            r[0] = n;
            return r;
        } finally {
            pool.shutdownNow();
        }
    }

    /** {sum of m/z, sum of intensities} of one spectrum. */
    static double[] sums(Peaks p) {
        double[] m = p.mz();
        double[] in = p.intensity();
        double ms = 0;
        double is = 0;
        for (int k = 0; k < m.length; ++k) {
            ms += m[k];
            is += in[k];
        }
        return new double[] {ms, is};
    }

    static double[] openOnly(String name) throws Exception {
        MsFile file = MsFile.open(Path.of(name));
        file.close();
        return new double[] {0, 0, 0, 0};
    }

    static double[] opens(String name, int count) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(count);
        try {
            List<Future<Integer>> opened = new ArrayList<>();
            for (int k = 0; k < count; ++k)
                opened.add(pool.submit(() -> {
                    try (MsFile file = MsFile.open(Path.of(name))) {
                        return file.spectrumCount();
                    }
                }));
            double spectra = 0;
            for (Future<Integer> f : opened)
                spectra += f.get();
            return new double[] {spectra, 0, 0, 0};
        } finally {
            pool.shutdownNow();
        }
    }
}
