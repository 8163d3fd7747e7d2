package orvant.kavro.bench;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;

import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

/**
 * The "peaks" mode of kavro-bench through the Java binding: opens FILE and copies every
 * peak list into a Java array with one bulk call, summing m/z and intensity. Prints one
 * line "RESULT seconds spectra peaks mzSum intensitySum cpuSeconds" that kavro-bench
 * (mode exec) reads; the time covers the open and the reads, not the JVM start.
 *
 *   java -Dorvant.kavro.tarnwell.library=build/binding/libtarnwell.so \
 *        -cp build/java/kavro-vask.jar:build/java/kavro-vask-bench.jar \
 *        orvant.kavro.bench.WholeFileBench FILE
 */
public final class WholeFileBench {
    private WholeFileBench() {
    }

    public static void main(String[] args) {
        if (args.length != 1) {
            System.err.println("usage: WholeFileBench FILE");
            System.exit(2);
        }
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        long spectra = 0;
        long peaks = 0;
        double mzSum = 0;
        double intensitySum = 0;
        long c0 = threads.getCurrentThreadCpuTime();
        long t0 = System.nanoTime();
        try (kavro_VaskAdapter file = new kavro_VaskAdapter(args[0]); vectord v = new vectord()) {
            long n = file.scanCount();
            for (long i = 0; i < n; ++i) {
                file.getScanPeaks(i, v);
                double[] values = v.toArray();
                for (int k = 0; k + 1 < values.length; k += 2) {
                    mzSum += values[k];
                    intensitySum += values[k + 1];
                }
                spectra += 1;
                peaks += values.length / 2;
            }
        }
        double seconds = (System.nanoTime() - t0) / 1e9;
        double cpu = (threads.getCurrentThreadCpuTime() - c0) / 1e9;
        System.out.println("RESULT " + seconds + " " + spectra + " " + peaks + " " + mzSum + " " + intensitySum + " "
            + cpu);
    }
}
