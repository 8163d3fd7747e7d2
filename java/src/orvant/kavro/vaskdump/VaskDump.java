package orvant.kavro.vaskdump;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Locale;

import orvant.kavro.VaskAdapter.InstrumentStruct;
import orvant.kavro.VaskAdapter.RunHeaderStruct;
import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

/**
 * Prints what the scan reader sees in a data file: the run header, the instrument record
 * (or why there is none) and a table of scans; optionally peaks, and SVG plots of one
 * spectrum or of the total-ion chromatogram.
 */
public final class VaskDump {
    /** File read when the command line names none. */
    public static final String SAMPLE_PROPERTY = "orvant.kavro.sample";
    /** "true" to report progress through the scans on stderr (run.sh sets it on terminals). */
    public static final String PROGRESS_PROPERTY = "orvant.kavro.progress";

    static final String USAGE = String.join("\n",
        "usage: vaskdump [FILE] [--peaks N] [--scan S] [--svg OUT.svg] [--tic OUT.svg]",
        "  FILE           mzML, mzXML, MGF or BTDX file, also gzip-compressed",
        "  --peaks N      list the first N peaks of each scan",
        "  --scan S       only the scan with scan number S",
        "  --svg OUT.svg  with --scan: stick plot of that spectrum",
        "  --tic OUT.svg  total-ion chromatogram (retention time against TIC)");

    // Columns of the scan table.
    private static final String TABLE = "%6s %7s %3s %10s %7s %14s %11s %13s %11s %3s";

    private VaskDump() {
    }

    public static void main(String[] args) {
        int status = run(args, System.out, System.err, Boolean.getBoolean(PROGRESS_PROPERTY));
        System.out.flush();
        System.exit(status);
    }

    /** Options of one run. */
    static final class Options {
        String file;
        int peaks;
        Integer scan;
        String svg;
        String tic;

        static Options parse(String[] args) {
            Options o = new Options();
            for (int i = 0; i < args.length; ++i) {
                String a = args[i];
                switch (a) {
                case "--peaks":
                    o.peaks = number(a, value(args, ++i));
                    if (o.peaks < 0)
                        throw new IllegalArgumentException("--peaks needs a count of 0 or more");
                    break;
                case "--scan":
                    o.scan = number(a, value(args, ++i));
                    break;
                case "--svg":
                    o.svg = value(args, ++i);
                    break;
                case "--tic":
                    o.tic = value(args, ++i);
                    break;
                default:
                    if (a.startsWith("--"))
                        throw new IllegalArgumentException("unknown option " + a);
                    if (o.file != null)
                        throw new IllegalArgumentException("more than one file given");
                    o.file = a;
                }
            }
            if (o.svg != null && o.scan == null)
                throw new IllegalArgumentException("--svg needs --scan");
            return o;
        }

        private static String value(String[] args, int i) {
            if (i >= args.length)
                throw new IllegalArgumentException(args[i - 1] + " needs a value");
            return args[i];
        }

        private static int number(String option, String text) {
            try {
                return Integer.parseInt(text);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException(option + " needs a whole number, not " + text);
            }
        }
    }

    /** Runs the program; returns the exit status (0 done, 1 failed, 2 bad command line). */
    static int run(String[] args, PrintStream out, PrintStream err, boolean progress) {
        Options o;
        try {
            if (args.length == 1 && (args[0].equals("--help") || args[0].equals("-h"))) {
                out.println(USAGE);
                return 0;
            }
            o = Options.parse(args);
            if (o.file == null)
                o.file = System.getProperty(SAMPLE_PROPERTY);
            if (o.file == null)
                throw new IllegalArgumentException("no file given");
        } catch (IllegalArgumentException e) {
            err.println("vaskdump: " + e.getMessage());
            err.println(USAGE);
            return 2;
        }
        try {
            new VaskDump.Dump(o, out, err, progress).run();
            return 0;
        } catch (RuntimeException | IOException e) {
            err.println("vaskdump: " + e.getMessage());
            return 1;
        }
    }

    private static final class Dump {
        private final Options o;
        private final PrintStream out;
        private final PrintStream err;
        private final boolean progress;

        Dump(Options o, PrintStream out, PrintStream err, boolean progress) {
            this.o = o;
            this.out = out;
            this.err = err;
            this.progress = progress;
        }

        void run() throws IOException {
            if (progress)
                err.print("opening " + o.file + " ...");
            try (kavro_VaskAdapter adapter = new kavro_VaskAdapter(o.file);
                 ScanHeaderStruct header = new ScanHeaderStruct();
                 vectord peaks = new vectord()) {
                if (progress)
                    err.print("\r\033[K");
                out.println("File  " + o.file);
                printRunHeader(adapter);
                printInstrument(adapter);

                final long count = adapter.scanCount();
                long first = 0;
                long end = count;
                if (o.scan != null) {
                    first = adapter.index(o.scan);
                    if (first >= count)
                        throw new IllegalArgumentException("no scan with number " + o.scan);
                    end = first + 1;
                }
                out.println();
                out.println(String.format(Locale.ROOT, TABLE, "index", "scan", "MS", "RT(s)", "peaks", "TIC",
                    "base m/z", "base int", "prec m/z", "z"));
                for (long i = first; i < end; ++i) {
                    adapter.getScanHeader(i, header);
                    printScan(i, header);
                    if (o.peaks > 0) {
                        adapter.getScanPeaks(i, peaks);
                        printPeaks(peaks.toArray());
                    }
                    if (progress && (i - first) % 500 == 499)
                        err.print(String.format(Locale.ROOT, "\rscan %d of %d", i - first + 1, end - first));
                }
                if (progress)
                    err.print("\r\033[K");

                if (o.svg != null)
                    writeSpectrum(adapter, first, header, peaks);
                if (o.tic != null)
                    writeChromatogram(adapter, count, header);
            }
        }

        private void printRunHeader(kavro_VaskAdapter adapter) {
            try (RunHeaderStruct r = new RunHeaderStruct()) {
                adapter.getRunHeader(r);
                out.println("Run header");
                out.println(String.format(Locale.ROOT, "  scanCount     %d", r.getScanCount()));
                out.println(String.format(Locale.ROOT, "  dStartTime    %s s", num(r.getDStartTime())));
                out.println(String.format(Locale.ROOT, "  dEndTime      %s s", num(r.getDEndTime())));
                out.println(String.format(Locale.ROOT, "  lowMZ %s  highMZ %s  startMZ %s  endMZ %s",
                    num(r.getLowMZ()), num(r.getHighMZ()), num(r.getStartMZ()), num(r.getEndMZ())));
            }
        }

        private void printInstrument(kavro_VaskAdapter adapter) {
            try (InstrumentStruct in = new InstrumentStruct()) {
                try {
                    adapter.getInstrument(in);
                } catch (RuntimeException e) {
                    out.println("Instrument    none: " + e.getMessage());
                    return;
                }
                out.println("Instrument");
                out.println("  manufacturer  " + in.getManufacturer());
                out.println("  model         " + in.getModel());
                out.println("  ionisation    " + in.getIonisation());
                out.println("  analyzer      " + in.getAnalyzer());
                out.println("  detector      " + in.getDetector());
            }
        }

        private void printScan(long index, ScanHeaderStruct h) {
            out.println(String.format(Locale.ROOT, TABLE, index, h.getAcquisitionNum(), h.getMsLevel(),
                fixed(h.getRetentionTime(), 3), h.getPeaksCount(), fixed(h.getTotIonCurrent(), 2),
                fixed(h.getBasePeakMZ(), 4), fixed(h.getBasePeakIntensity(), 2), fixed(h.getPrecursorMZ(), 4),
                h.getPrecursorCharge()));
        }

        private void printPeaks(double[] values) {
            int n = Math.min(o.peaks, values.length / 2);
            for (int k = 0; k < n; ++k)
                out.println(String.format(Locale.ROOT, "%36s %14s", num(values[2 * k]), num(values[2 * k + 1])));
        }

        private void writeSpectrum(kavro_VaskAdapter adapter, long index, ScanHeaderStruct h, vectord peaks)
            throws IOException {
            adapter.getScanHeader(index, h);
            adapter.getScanPeaks(index, peaks);
            double[] values = peaks.toArray();
            int n = values.length / 2;
            double[] mz = new double[n];
            double[] intensity = new double[n];
            for (int k = 0; k < n; ++k) {
                mz[k] = values[2 * k];
                intensity[k] = values[2 * k + 1];
            }
            String title = fileName() + ", scan " + h.getAcquisitionNum() + ", MS" + h.getMsLevel()
                + (h.getPrecursorMZ() != 0 ? ", precursor m/z " + num(h.getPrecursorMZ()) : "");
            write(o.svg, SvgPlot.sticks(title, "m/z", "intensity", mz, intensity));
            out.println("\nWrote the spectrum of scan " + h.getAcquisitionNum() + " (" + n + " peaks) to " + o.svg);
        }

        private void writeChromatogram(kavro_VaskAdapter adapter, long count, ScanHeaderStruct h)
            throws IOException {
            int n = (int) Math.min(count, Integer.MAX_VALUE);
            double[] rt = new double[n];
            double[] tic = new double[n];
            boolean timed = false;
            for (int i = 0; i < n; ++i) {
                adapter.getScanHeader(i, h);
                rt[i] = h.getRetentionTime();
                tic[i] = h.getTotIonCurrent();
                timed |= rt[i] != 0;
                if (progress && i % 500 == 499)
                    err.print(String.format(Locale.ROOT, "\rchromatogram: scan %d of %d", i + 1, n));
            }
            if (progress)
                err.print("\r\033[K");
            String xLabel = "retention time (s)";
            if (!timed) {  // a file without times: plot against the scan's position instead
                for (int i = 0; i < n; ++i)
                    rt[i] = i;
                xLabel = "scan index (the file gives no retention times)";
            }
            // Files need not list their scans in time order (MGF rarely does).
            Integer[] order = new Integer[n];
            for (int i = 0; i < n; ++i)
                order[i] = i;
            java.util.Arrays.sort(order, (p, q) -> Double.compare(rt[p], rt[q]));
            double[] x = new double[n];
            double[] y = new double[n];
            for (int i = 0; i < n; ++i) {
                x[i] = rt[order[i]];
                y[i] = tic[order[i]];
            }
            write(o.tic, SvgPlot.line("Total-ion chromatogram, " + fileName(), xLabel, "total ion current", x, y));
            out.println("\nWrote the total-ion chromatogram (" + n + " scans) to " + o.tic);
        }

        private String fileName() {
            Path name = Paths.get(o.file).getFileName();
            return name == null ? o.file : name.toString();
        }

        private void write(String path, String svg) throws IOException {
            Files.write(Paths.get(path), svg.getBytes(StandardCharsets.UTF_8));
        }
    }

    /** v rounded to at most the given decimals, without trailing zeros. */
    static String fixed(double v, int decimals) {
        if (!Double.isFinite(v))
            return Double.toString(v);
        return java.math.BigDecimal.valueOf(v).setScale(decimals, java.math.RoundingMode.HALF_EVEN)
            .stripTrailingZeros().toPlainString();
    }

    /** Shortest text that reads back as the same double, without exponent for usual sizes. */
    static String num(double v) {
        if (v == Math.rint(v) && Math.abs(v) < 1e15)
            return Long.toString((long) v);
        if (Math.abs(v) >= 1e-4 && Math.abs(v) < 1e15)
            return new java.math.BigDecimal(Double.toString(v)).toPlainString();
        return Double.toString(v);
    }
}
