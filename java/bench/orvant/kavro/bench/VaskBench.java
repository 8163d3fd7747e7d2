package orvant.kavro.bench;

import java.io.IOException;
import java.io.Writer;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

/**
 * The work of bench/vask_adapter.cpp through the Java binding, on the same generated
 * MGF file of 20,000 spectra: opening, every scan header, every peak list copied into a
 * Java array in one call, and the same peaks read one vectord.get call per value. Prints
 * the best of several rounds, as wall time and as the thread's CPU time.
 *
 *   java -Dorvant.kavro.tarnwell.library=build/binding/libtarnwell.so \
 *        -cp build/java/kavro-vask.jar:build/java/kavro-vask-bench.jar orvant.kavro.bench.VaskBench
 */
public final class VaskBench {
    static final int SPECTRA = 20000;
    static final int ROUNDS = 5;
    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    private VaskBench() {
    }

    static long seed = 12345;

    static long next() {
        seed = seed * 6364136223846793005L + 1442695040888963407L;
        return seed >>> 33;
    }

    static String fixedText(long value, int decimals) {
        long scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        String fraction = Long.toString(value % scale);
        return (value / scale) + "." + "0".repeat(decimals - fraction.length()) + fraction;
    }

    /** The file of the C++ benchmark, byte for byte; returns the number of peaks. */
    static long generate(Path file) throws IOException {
        long peakCount = 0;
        try (Writer w = Files.newBufferedWriter(file, StandardCharsets.US_ASCII)) {
            for (long s = 0; s < SPECTRA; ++s) {
                w.write("BEGIN IONS\nTITLE=bench spectrum " + s + "\n");
                w.write("PEPMASS=" + fixedText(3000000 + Long.remainderUnsigned(next(), 15000000), 4) + "\n");
                w.write("CHARGE=" + (1 + next() % 4) + "+\n");
                w.write("RTINSECONDS=" + fixedText(s * 1500 + next() % 1000, 3) + "\n");
                long peaks = 20 + next() % 180;
                long mz = 1000000;
                for (long k = 0; k < peaks; ++k) {
                    mz += 1 + next() % 40000;
                    w.write(fixedText(mz, 4) + " " + fixedText(next() % 100000000, 2) + "\n");
                }
                peakCount += peaks;
                w.write("END IONS\n\n");
            }
        }
        return peakCount;
    }

    interface Work {
        double run();  // returns a value that depends on everything read
    }

    static volatile double sink;

    /** Best wall and CPU nanoseconds of the rounds. */
    static long[] best(Work w) {
        long wall = Long.MAX_VALUE;
        long cpu = Long.MAX_VALUE;
        for (int r = 0; r < ROUNDS; ++r) {
            long c0 = THREADS.getCurrentThreadCpuTime();
            long t0 = System.nanoTime();
            sink = w.run();
            wall = Math.min(wall, System.nanoTime() - t0);
            cpu = Math.min(cpu, THREADS.getCurrentThreadCpuTime() - c0);
        }
        return new long[] {wall, cpu};
    }

    static void report(String name, long[] t, long items, String unit) {
        System.out.println(String.format(Locale.ROOT, "%-34s wall %8.1f ms  cpu %8.1f ms  %8.3f us/%s (cpu)", name,
            t[0] / 1e6, t[1] / 1e6, t[1] / 1e3 / items, unit));
    }

    public static void main(String[] args) throws IOException {
        Path file = Files.createTempFile("kavro-bench-vask-", ".mgf");
        try {
            long peaks = generate(file);
            String name = file.toString();
            try (kavro_VaskAdapter a = new kavro_VaskAdapter(name); ScanHeaderStruct h = new ScanHeaderStruct();
                 vectord v = new vectord()) {
                long seen = 0;  // check the file reads back before timing
                for (int i = 0; i < SPECTRA; ++i) {
                    a.getScanPeaks(i, v);
                    seen += v.toArray().length / 2;
                }
                if (a.scanCount() != SPECTRA || seen != peaks)
                    throw new IllegalStateException("generated file reads back wrong");

                System.out.println(String.format(Locale.ROOT, "%d spectra, %d peaks, best of %d rounds", SPECTRA,
                    peaks, ROUNDS));
                report("open", best(() -> {
                    try (kavro_VaskAdapter b = new kavro_VaskAdapter(name)) {
                        return b.scanCount();
                    }
                }), SPECTRA, "spectrum");
                report("every scan header", best(() -> {
                    double s = 0;
                    for (int i = 0; i < SPECTRA; ++i) {
                        a.getScanHeader(i, h);
                        s += h.getTotIonCurrent();
                    }
                    return s;
                }), SPECTRA, "spectrum");
                long[] bulk = best(() -> {
                    double s = 0;
                    for (int i = 0; i < SPECTRA; ++i) {
                        a.getScanPeaks(i, v);
                        double[] values = v.toArray();
                        s += values.length > 1 ? values[1] : 0;
                    }
                    return s;
                });
                report("every peak list, toArray", bulk, SPECTRA, "spectrum");
                long[] single = best(() -> {
                    double s = 0;
                    for (int i = 0; i < SPECTRA; ++i) {
                        a.getScanPeaks(i, v);
                        int n = (int) v.size();
                        for (int k = 0; k < n; ++k)
                            s += v.get(k);
                    }
                    return s;
                });
                report("every peak list, get per value", single, SPECTRA, "spectrum");
            }

            // The transfer alone, on one vector of a million values.
            try (vectord big = new vectord(1_000_000)) {
                report("1M values: toArray", best(() -> big.toArray()[999_999]), 1_000_000, "value");
                report("1M values: get per value", best(() -> {
                    double s = 0;
                    for (int k = 0; k < 1_000_000; ++k)
                        s += big.get(k);
                    return s;
                }), 1_000_000, "value");
            }
        } finally {
            Files.deleteIfExists(file);
        }
    }
}
