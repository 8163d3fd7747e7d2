package orvant.kavro.vaskdump;

import java.io.IOException;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Optional;
import java.util.OptionalDouble;
import java.util.OptionalInt;
import java.util.Set;

import orvant.kavro.CheckReport;
import orvant.kavro.ConvertResult;
import orvant.kavro.DataArray;
import orvant.kavro.FileNotReadableException;
import orvant.kavro.Instrument;
import orvant.kavro.IonMobility;
import orvant.kavro.MalformedDataException;
import orvant.kavro.MsFile;
import orvant.kavro.MsFileNotFoundException;
import orvant.kavro.MzmlWriter;
import orvant.kavro.Peaks;
import orvant.kavro.Polarity;
import orvant.kavro.ProgressListener;
import orvant.kavro.ReadFormat;
import orvant.kavro.RunInfo;
import orvant.kavro.Spectrum;
import orvant.kavro.Tolerance;
import orvant.kavro.UnsupportedFormatException;
import orvant.kavro.Xic;
import orvant.kavro.XicMode;

/**
 * Prints what a data file holds, read through {@link MsFile}: the run, the instrument and
 * a table of spectra; optionally peaks, and SVG plots of one spectrum or of the total-ion
 * chromatogram. Values the file leaves out are printed as "-"; a TIC or base peak
 * computed from the peaks is marked "*". For mzML a last line names the compressions
 * (vocabulary terms) of the data arrays of the spectra listed. With --xic it prints ion
 * chromatograms instead, as a tab-separated table alone (for other programs to read).
 */
public final class VaskDump {
    /** File read when the command line names none. */
    public static final String SAMPLE_PROPERTY = "orvant.kavro.sample";
    /** "true" to report progress through the scans on stderr (run.sh sets it on terminals). */
    public static final String PROGRESS_PROPERTY = "orvant.kavro.progress";

    static final String USAGE = String.join("\n",
        "usage: vaskdump [FILE] [--peaks N] [--arrays] [--scan S] [--svg OUT.svg] [--tic OUT.svg] [--check]",
        "       vaskdump FILE --xic MZ[,MZ...] [--ppm P | --da D] [--mode sum|max] [--rt FROM-TO] [--ms-level N]",
        "                     [--xic-svg OUT.svg]",
        "       vaskdump FILE.imzML --image MZ[,MZ...] [--ppm P | --da D] [--mode sum|max] [--png OUT.png] [--svg OUT.svg]",
        "  FILE           mzML, mzXML, MGF or BTDX file, also gzip-compressed",
        "  --peaks N      list the first N peaks of each scan",
        "  --arrays       list every data array of each scan (term, unit, size, first values)",
        "  --scan S       only the scan with scan number S",
        "  --svg OUT.svg  with --scan: stick plot of that spectrum",
        "  --tic OUT.svg  total-ion chromatogram of the MS1 spectra, one line per polarity",
        "  --xic MZ[,MZ...]  ion chromatograms instead of the listing: per spectrum of the MS level",
        "                 (--ms-level, default 1) whose time lies in --rt FROM-TO seconds (default all),",
        "                 the sum (--mode sum, the default) or largest (--mode max) intensity within",
        "                 P ppm (--ppm, default 10) or D Da (--da) of each m/z, printed as a table",
        "                 alone: tab-separated, a header line (time_s, then mz_ and each m/z), one",
        "                 row per spectrum in time order; --xic-svg also plots them",
        "  --image MZ[,MZ...]  ion images of an imaging run instead of the listing: per pixel the sum",
        "                 or largest intensity within the window of each m/z (as --xic); prints one",
        "                 line per m/z (image size, lowest and highest value) and draws them side by",
        "                 side with a colour scale each: --png OUT.png, --svg OUT.svg (m/z, scale ends",
        "                 and pixel size on the axes); pixels without a spectrum are grey",
        "  --check        check the whole file and list its problems (status 1 when it has errors)",
        "usage: vaskdump --convert IN OUT [options]",
        "                 write IN (any format read) as indexed mzML; options:",
        "                 --compression none|zlib|zstd|zstd-shuffle|zstd-dict|numpress|numpress-zstd",
        "                 --float 32|64  --gzip|--indexed-gzip  --ms-level 1,2  --rt FROM-TO",
        "                 --index FROM-TO  --scans N,N-M  --id ID  --force");

    // Columns of the scan table.
    private static final String TABLE = "%6s %7s %3s %10s %7s %15s %11s %14s %11s %3s";
    // The ion mobility column, last: value and unit.
    private static final String MOBILITY = " %s";

    private VaskDump() {
    }

    /**
     * Runs the program and exits with its status.
     *
     * @param args the command line, see {@link #USAGE}
     */
    public static void main(String[] args) {
        int status = run(args, System.out, System.err, Boolean.getBoolean(PROGRESS_PROPERTY));
        System.out.flush();
        System.exit(status);
    }

    /** Options of one run. */
    static final class Options {
        String file;
        int peaks;
        boolean arrays;
        Integer scan;
        String svg;
        String tic;
        double[] xic;
        String xicSvg;
        Double ppm;
        Double da;
        XicMode mode;
        double rtFrom = Double.NEGATIVE_INFINITY;
        double rtTo = Double.POSITIVE_INFINITY;
        boolean rtGiven;
        Integer msLevel;
        boolean check;
        double[] image;
        String png;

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
                case "--arrays":
                    o.arrays = true;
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
                case "--xic":
                    o.xic = masses(a, value(args, ++i));
                    break;
                case "--xic-svg":
                    o.xicSvg = value(args, ++i);
                    break;
                case "--ppm":
                    o.ppm = tolerance(a, value(args, ++i));
                    break;
                case "--da":
                    o.da = tolerance(a, value(args, ++i));
                    break;
                case "--mode":
                    o.mode = mode(a, value(args, ++i));
                    break;
                case "--rt":
                    range(o, a, value(args, ++i));
                    break;
                case "--ms-level":
                    o.msLevel = number(a, value(args, ++i));
                    if (o.msLevel < 1)
                        throw new IllegalArgumentException("--ms-level needs a level of 1 or more");
                    break;
                case "--check":
                    o.check = true;
                    break;
                case "--image":
                    o.image = masses(a, value(args, ++i));
                    break;
                case "--png":
                    o.png = value(args, ++i);
                    break;
                default:
                    if (a.startsWith("--"))
                        throw new IllegalArgumentException("unknown option " + a);
                    if (o.file != null)
                        throw new IllegalArgumentException("more than one file given");
                    o.file = a;
                }
            }
            if (o.svg != null && o.scan == null && o.image == null)
                throw new IllegalArgumentException("--svg needs --scan");
            if (o.png != null && o.image == null)
                throw new IllegalArgumentException("--png needs --image");
            if (o.image != null) {
                Object[][] listing = {{"--peaks", o.peaks > 0 ? o.peaks : null}, {"--arrays", o.arrays ? "" : null},
                    {"--scan", o.scan}, {"--tic", o.tic}, {"--check", o.check ? "" : null}, {"--xic", o.xic},
                    {"--rt", o.rtGiven ? "" : null}, {"--ms-level", o.msLevel}, {"--xic-svg", o.xicSvg}};
                for (Object[] n : listing)
                    if (n[1] != null)
                        throw new IllegalArgumentException("--image takes no " + n[0]);
                if (o.ppm != null && o.da != null)
                    throw new IllegalArgumentException("give --ppm or --da, not both");
            } else if (o.xic == null) {
                Object[][] needXic = {{"--xic-svg", o.xicSvg}, {"--ppm", o.ppm}, {"--da", o.da}, {"--mode", o.mode},
                    {"--rt", o.rtGiven ? "" : null}, {"--ms-level", o.msLevel}};
                for (Object[] n : needXic)
                    if (n[1] != null)
                        throw new IllegalArgumentException(n[0] + " needs --xic");
            } else {
                Object[][] listing = {{"--peaks", o.peaks > 0 ? o.peaks : null}, {"--arrays", o.arrays ? "" : null},
                    {"--scan", o.scan}, {"--svg", o.svg}, {"--tic", o.tic}, {"--check", o.check ? "" : null}};
                for (Object[] n : listing)
                    if (n[1] != null)
                        throw new IllegalArgumentException("--xic prints its table alone: it takes no " + n[0]);
                if (o.ppm != null && o.da != null)
                    throw new IllegalArgumentException("give --ppm or --da, not both");
            }
            return o;
        }

        /** The tolerance of the ion chromatograms. */
        Tolerance tolerance() {
            return da != null ? Tolerance.da(da) : Tolerance.ppm(ppm != null ? ppm : 10);
        }

        private static double tolerance(String option, String text) {
            double v = decimal(option, text);
            if (!(v >= 0) || Double.isInfinite(v))
                throw new IllegalArgumentException(option + " needs a tolerance of 0 or more");
            return v;
        }

        private static XicMode mode(String option, String text) {
            switch (text) {
            case "sum": return XicMode.SUM;
            case "max": return XicMode.MAX;
            default: throw new IllegalArgumentException(option + " needs sum or max, not " + text);
            }
        }

        // FROM-TO in seconds, FROM <= TO: the '-' between them is the first after FROM's first character.
        private static void range(Options o, String option, String text) {
            int dash = text.indexOf('-', 1);
            while (dash > 0 && (text.charAt(dash - 1) == 'e' || text.charAt(dash - 1) == 'E'))
                dash = text.indexOf('-', dash + 1);
            if (dash < 0)
                throw new IllegalArgumentException(option + " needs FROM-TO in seconds, not " + text);
            o.rtFrom = decimal(option, text.substring(0, dash).strip());
            o.rtTo = decimal(option, text.substring(dash + 1).strip());
            if (Double.isNaN(o.rtFrom) || Double.isNaN(o.rtTo) || o.rtFrom > o.rtTo)
                throw new IllegalArgumentException(option + " needs FROM-TO with FROM <= TO, not " + text);
            o.rtGiven = true;
        }

        private static String value(String[] args, int i) {
            if (i >= args.length)
                throw new IllegalArgumentException(args[i - 1] + " needs a value");
            return args[i];
        }

        private static double decimal(String option, String text) {
            try {
                return Double.parseDouble(text);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException(option + " needs a number, not " + text);
            }
        }

        // m/z values separated by commas, each finite.
        private static double[] masses(String option, String text) {
            String[] parts = text.split(",", -1);
            double[] mz = new double[parts.length];
            for (int i = 0; i < parts.length; ++i) {
                mz[i] = decimal(option, parts[i].strip());
                if (!Double.isFinite(mz[i]))
                    throw new IllegalArgumentException(option + " needs finite m/z values, not " + parts[i]);
            }
            return mz;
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
        if (args.length > 0 && args[0].equals("--convert"))
            return convert(java.util.Arrays.copyOfRange(args, 1, args.length), out, err,
                           progress || System.console() != null);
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
        if (o.check) {
            CheckReport report = MsFile.check(Path.of(o.file));
            out.println(report);
            return report.hasErrors() ? 1 : 0;
        }
        try {
            new VaskDump.Dump(o, out, err, progress).run();
            return 0;
        } catch (MsFileNotFoundException | FileNotReadableException e) {
            return fail(out, err, e.getMessage());
        } catch (UnsupportedFormatException e) {
            return fail(out, err, "not a data file this program reads (mzML, mzXML, MGF, BTDX): " + e.getMessage());
        } catch (MalformedDataException e) {
            return fail(out, err, "damaged data: " + e.getMessage());
        } catch (UncheckedIOException e) {
            return fail(out, err, "damaged data: " + e.getCause().getMessage());
        } catch (RuntimeException | IOException e) {
            return fail(out, err, e.getMessage());
        }
    }

    /**
     * Converts as the arguments after --convert say; a progress line on stderr when asked
     * (a terminal). Returns the exit status: 0 written, 1 failed, 2 bad arguments.
     */
    static int convert(String[] args, PrintStream out, PrintStream err, boolean progress) {
        ProgressListener listener = !progress ? null : (work, done, total) -> err.print(String.format(Locale.ROOT,
            total > 0 ? "\r%s: spectrum %d of %d" : "\r%s: spectrum %d", work, done, total));
        try {
            ConvertResult r = MzmlWriter.convert(args, listener);
            if (progress)
                err.print("\r\033[K");
            out.println(String.format(Locale.ROOT, "%s: %d of %d spectra, %d chromatograms",
                                      args.length > 1 ? args[1] : "", r.spectraWritten(), r.spectraRead(),
                                      r.chromatograms()));
            return 0;
        } catch (IllegalArgumentException e) {
            err.println("vaskdump --convert: " + e.getMessage());
            err.println("usage: vaskdump --convert " + MzmlWriter.usage());
            return 2;
        } catch (IOException | RuntimeException e) {
            if (progress)
                err.print("\r\033[K");
            return fail(out, err, e.getMessage());
        }
    }

    /** Reports a failure after whatever was printed before it; returns status 1. */
    private static int fail(PrintStream out, PrintStream err, String message) {
        out.flush();
        err.println("vaskdump: " + message);
        return 1;
    }

    private static final class Dump {
        private final Options o;
        private final PrintStream out;
        private final PrintStream err;
        private final boolean progress;
        private boolean mobility;  // the table has the ion mobility column

        Dump(Options o, PrintStream out, PrintStream err, boolean progress) {
            this.o = o;
            this.out = out;
            this.err = err;
            this.progress = progress;
        }

        // One line per target, then the pictures asked for.
        void writeIonImages(MsFile file) throws IOException {
            Tolerance tolerance = o.tolerance();
            XicMode mode = o.mode != null ? o.mode : XicMode.SUM;
            double[][][] images = file.ionImage(o.image, tolerance, mode);
            if (progress)
                err.print("\r\033[K");
            String window = tolerance.isPpm() ? String.format(Locale.ROOT, "\u00b1 %s ppm", IonImagePicture.number(tolerance.value()))
                                              : String.format(Locale.ROOT, "\u00b1 %s Da", IonImagePicture.number(tolerance.value()));
            for (int t = 0; t < images.length; ++t) {
                int height = images[t].length, width = height == 0 ? 0 : images[t][0].length;
                double[] range = IonImagePicture.range(images[t]);
                out.println(String.format(Locale.ROOT, "m/z %s %s: %d x %d pixels, %s from %s to %s",
                    IonImagePicture.number(o.image[t]), window, width, height, mode == XicMode.MAX ? "max" : "sum",
                    IonImagePicture.number(range[0]), IonImagePicture.number(range[1])));
            }
            if (o.png != null)
                IonImagePicture.writePng(Path.of(o.png), images);
            if (o.svg != null) {
                orvant.kavro.ImageInfo info = file.imageInfo();
                IonImagePicture.writeSvg(Path.of(o.svg), images, o.image, window, info.pixelSizeX(), info.pixelSizeY());
            }
        }

        void run() throws IOException {
            if (progress)
                err.print("opening " + o.file + " ...");
            MsFile.Options options = MsFile.Options.defaults();
            if (progress)
                options = options.withProgress((work, done, total) -> err.print(String.format(Locale.ROOT,
                    total > 0 ? "\r%s: spectrum %d of %d" : "\r%s: spectrum %d", work, done, total)));
            try (MsFile file = MsFile.open(Path.of(o.file), options)) {
                if (progress)
                    err.print("\r\033[K");
                if (o.xic != null) {
                    writeIonChromatograms(file);
                    return;
                }
                if (o.image != null) {
                    writeIonImages(file);
                    return;
                }
                // Everything that can fail before the table is settled before printing.
                int first = 0;
                int end = file.spectrumCount();
                if (o.scan != null) {
                    Optional<Spectrum> s = file.findByScanNumber(o.scan);
                    if (s.isEmpty())
                        throw new IllegalArgumentException("no scan with number " + o.scan);
                    first = s.get().index();
                    end = first + 1;
                }
                RunInfo run = file.runInfo();
                Instrument instrument = file.instrument();

                out.println("File  " + o.file);
                printRun(file, run);
                printInstrument(instrument);
                out.println();
                // The ion mobility column is there when the first spectrum listed has a value
                // (a damaged one is reported in its row, as without the column).
                mobility = first < end && hasIonMobility(file, first);
                out.println(String.format(Locale.ROOT, TABLE, "index", "scan", "MS", "RT(s)", "peaks", "TIC",
                    "base m/z", "base int", "prec m/z", "z") + (mobility ? String.format(Locale.ROOT, MOBILITY, "ion mobility") : ""));
                boolean computed = false;
                // Compression terms of the arrays listed, in the order first met.
                Set<String> compressions = new LinkedHashSet<>();
                for (int i = first; i < end; ++i) {
                    Spectrum s = file.spectrum(i);
                    computed |= printSpectrum(s);
                    if (o.peaks > 0)
                        printPeaks(s.peaks());
                    List<DataArray> arrays = file.dataArrays(i);
                    for (DataArray a : arrays)
                        if (!a.compression().isEmpty())
                            compressions.add(a.compression());
                    if (o.arrays)
                        printArrays(arrays);
                    if (progress && (i - first) % 500 == 499)
                        err.print(String.format(Locale.ROOT, "\rspectrum %d of %d", i - first + 1, end - first));
                }
                if (progress)
                    err.print("\r\033[K");
                if (computed)
                    out.println("* computed from the peaks: the file gives no value");
                // Formats without compression terms (mzXML, MGF, BTDX) print no line.
                if (!compressions.isEmpty())
                    out.println("Compression   " + String.join(", ", compressions));

                if (o.svg != null)
                    writeSpectrum(file.spectrum(first));
                if (o.tic != null)
                    writeChromatogram(file);
            }
        }

        private void printRun(MsFile file, RunInfo run) throws MalformedDataException {
            out.println("Run           " + run.runId().orElse("(no id)")
                + run.startTimeStamp().map(t -> ", started " + t).orElse(""));
            out.println("Format        " + run.fileFormat().orElse("(not given)")
                + run.nativeIdFormat().map(f -> ", ids: " + f).orElse(""));
            ReadFormat read = run.readFormat();
            out.println("Read as       " + read.name() + read.version().map(v -> " " + v).orElse("")
                + read.indexed().map(i -> i ? ", indexed" : ", not indexed").orElse("")
                + ", compression: " + read.compression());
            out.println(String.format(Locale.ROOT, "Contents      %d spectra, %d chromatograms",
                file.spectrumCount(), file.chromatogramCount()));
        }

        private void printInstrument(Instrument in) {
            if (in.manufacturer().isEmpty() && in.model().isEmpty() && in.ionisation().isEmpty()
                && in.analyzer().isEmpty() && in.detector().isEmpty()) {
                out.println("Instrument    (the file names none)");
                return;
            }
            out.println("Instrument");
            out.println("  manufacturer  " + in.manufacturer().orElse("(not given)"));
            out.println("  model         " + in.model().orElse("(not given)"));
            out.println("  ionisation    " + in.ionisation().orElse("(not given)"));
            out.println("  analyzer      " + in.analyzer().orElse("(not given)"));
            out.println("  detector      " + in.detector().orElse("(not given)"));
        }

        /** One table row; true when a value in it was computed from the peaks. */
        private boolean printSpectrum(Spectrum s) {
            String tic = text(s.totalIonCurrent(), 2) + (s.totalIonCurrentFromFile() ? " " : "*");
            String base = s.basePeakFromFile() ? " " : "*";
            out.println(String.format(Locale.ROOT, TABLE, s.index(), s.scanNumber(), text(s.msLevel()),
                text(s.retentionTime(), 3), s.peakCount(), tic, text(s.basePeakMz(), 4),
                text(s.basePeakIntensity(), 2) + base, text(s.precursorMz(), 4), text(s.precursorCharge()))
                + (mobility ? String.format(Locale.ROOT, MOBILITY, s.ionMobility().map(Dump::mobilityText).orElse("-")) : ""));
            return !s.totalIonCurrentFromFile() || !s.basePeakFromFile();
        }

        private static boolean hasIonMobility(MsFile file, int index) {
            try {
                return file.spectrum(index).ionMobility().isPresent();
            } catch (MalformedDataException e) {
                return false;
            }
        }

        private static String mobilityText(IonMobility m) {
            switch (m.kind()) {
            case DRIFT_TIME: return num(m.value()) + " ms";
            case INVERSE_REDUCED: return num(m.value()) + " V*s/cm2";
            default: return num(m.value()) + " V (FAIMS)";
            }
        }

        private void printArrays(List<DataArray> arrays) {
            if (arrays.isEmpty()) {
                out.println(String.format(Locale.ROOT, "%36s", "(no arrays)"));
                return;
            }
            for (DataArray a : arrays) {
                StringBuilder b = new StringBuilder("      ").append(a.accession().isEmpty() ? "(no term)" : a.accession());
                if (!a.name().isEmpty())
                    b.append(' ').append(a.name());
                if (!a.unitAccession().isEmpty())
                    b.append(" [").append(a.unitAccession()).append(']');
                b.append(": ").append(a.values().length).append(" values");
                for (int k = 0; k < Math.min(3, a.values().length); ++k)
                    b.append(k == 0 ? " " : ", ").append(num(a.values()[k]));
                if (a.values().length > 3)
                    b.append(", ...");
                out.println(b);
            }
        }

        private void printPeaks(Peaks p) {
            if (p.size() == 0) {
                out.println(String.format(Locale.ROOT, "%36s", "(no peaks)"));
                return;
            }
            int n = Math.min(o.peaks, p.size());
            for (int k = 0; k < n; ++k)
                out.println(String.format(Locale.ROOT, "%36s %14s", num(p.mz()[k]), num(p.intensity()[k])));
        }

        private void writeSpectrum(Spectrum s) throws IOException {
            Peaks p = s.peaks();
            String scan = "scan " + s.scanNumber();
            String title = fileName() + ", " + scan + s.msLevel().stream().mapToObj(l -> ", MS" + l).findFirst().orElse("")
                + (s.precursorMz().isPresent() ? ", precursor m/z " + num(s.precursorMz().getAsDouble()) : "");
            write(o.svg, SvgPlot.sticks(title, "m/z", "intensity", p.mz(), p.intensity()));
            out.println();
            if (p.size() == 0)
                out.println("The spectrum of " + scan + " is empty (no peaks); wrote an empty plot to " + o.svg);
            else
                out.println("Wrote the spectrum of " + scan + " (" + p.size() + " peaks) to " + o.svg);
        }

        /**
         * TIC against retention time of the MS1 spectra, one line per polarity; spectra
         * without a time (or with a negative one) are left out. A file without MS1
         * spectra is plotted over all its spectra, one without any time against position.
         */
        private void writeChromatogram(MsFile file) throws IOException {
            List<Spectrum> all = new ArrayList<>();
            boolean anyMs1 = false;
            for (Spectrum s : file.spectra()) {
                all.add(s);
                anyMs1 |= s.msLevel().orElse(0) == 1;
                if (progress && all.size() % 500 == 0)
                    err.print(String.format(Locale.ROOT, "\rchromatogram: spectrum %d of %d", all.size(),
                        file.spectrumCount()));
            }
            if (progress)
                err.print("\r\033[K");
            final boolean ms1Only = anyMs1;
            List<Spectrum> used = new ArrayList<>();
            for (Spectrum s : all)
                if (!ms1Only || s.msLevel().orElse(0) == 1)
                    used.add(s);
            boolean timed = used.stream().anyMatch(s -> s.retentionTime().orElse(-1) >= 0);
            String xLabel = timed ? "retention time (s)" : "spectrum index (the file gives no retention times)";
            String yLabel = "total ion current" + (ms1Only ? " (MS1)" : " (all spectra: the file has no MS1)");

            List<SvgPlot.Series> series = new ArrayList<>();
            int points = 0;
            for (Polarity polarity : Polarity.values()) {
                List<double[]> xy = new ArrayList<>();
                for (Spectrum s : used) {
                    if (s.polarity() != polarity)
                        continue;
                    double x = timed ? s.retentionTime().orElse(-1) : s.index();
                    if (x < 0 || s.totalIonCurrent().isEmpty())
                        continue;
                    xy.add(new double[] {x, s.totalIonCurrent().getAsDouble()});
                }
                if (xy.isEmpty())
                    continue;
                xy.sort((a, b) -> Double.compare(a[0], b[0]));  // files need not list spectra in time order
                double[] x = new double[xy.size()];
                double[] y = new double[xy.size()];
                for (int i = 0; i < x.length; ++i) {
                    x[i] = xy.get(i)[0];
                    y[i] = xy.get(i)[1];
                }
                points += x.length;
                String name = polarity == Polarity.UNKNOWN ? "polarity not given" : polarity.name().toLowerCase(Locale.ROOT);
                series.add(new SvgPlot.Series(name, x, y));
            }
            write(o.tic, SvgPlot.lines("Total-ion chromatogram, " + fileName(), xLabel, yLabel, series));
            out.println();
            out.println("Wrote the total-ion chromatogram (" + points + " spectra, " + series.size()
                + (series.size() == 1 ? " line" : " lines") + ") to " + o.tic);
        }

        /**
         * Ion chromatograms of the spectra of the MS level within the time range, as the
         * options say, spectra without a time left out: the table alone on stdout,
         * tab-separated, in time order; with --xic-svg a plot with one line per m/z, which
         * is told on stderr.
         */
        private void writeIonChromatograms(MsFile file) throws IOException {
            Tolerance tolerance = o.tolerance();
            XicMode mode = o.mode != null ? o.mode : XicMode.SUM;
            int level = o.msLevel != null ? o.msLevel : 1;
            Xic xic = file.xic(o.xic, tolerance, o.rtFrom, o.rtTo, mode, level);
            if (progress)
                err.print("\r\033[K");
            double[] times = xic.times();
            // Files need not list spectra in time order: rows and lines run along the time axis.
            Integer[] order = new Integer[times.length];
            for (int k = 0; k < order.length; ++k)
                order[k] = k;
            java.util.Arrays.sort(order, (a, b) -> Double.compare(times[a], times[b]));
            double[][] intensities = new double[xic.targetCount()][];
            StringBuilder head = new StringBuilder("time_s");
            for (int t = 0; t < intensities.length; ++t) {
                intensities[t] = xic.intensities(t);
                head.append("\tmz_").append(num(xic.target(t)));
            }
            out.println(head);
            for (int k : order) {
                StringBuilder row = new StringBuilder(num(times[k]));
                for (double[] values : intensities)
                    row.append('\t').append(num(values[k]));
                out.println(row);
            }
            if (o.xicSvg == null)
                return;
            List<SvgPlot.Series> series = new ArrayList<>();
            for (int t = 0; t < intensities.length; ++t) {
                double[] values = intensities[t];
                double[] x = new double[order.length];
                double[] y = new double[order.length];
                for (int k = 0; k < order.length; ++k) {
                    x[k] = times[order[k]];
                    y[k] = values[order[k]];
                }
                series.add(new SvgPlot.Series("m/z " + num(xic.target(t)), x, y));
            }
            String window = tolerance.isPpm() ? num(tolerance.value()) + " ppm" : num(tolerance.value()) + " Da";
            String how = mode == XicMode.SUM ? "sum" : "largest";
            write(o.xicSvg, SvgPlot.lines("Ion chromatograms, " + window + ", " + fileName(), "retention time (s)",
                "intensity (MS" + level + ", " + how + " in window)", series));
            err.println("Wrote the ion chromatograms of " + xic.targetCount() + " m/z over " + times.length
                + " MS" + level + " spectra to " + o.xicSvg);
        }

        private String fileName() {
            Path name = Paths.get(o.file).getFileName();
            return name == null ? o.file : name.toString();
        }

        private void write(String path, String svg) throws IOException {
            Files.write(Paths.get(path), svg.getBytes(StandardCharsets.UTF_8));
        }
    }

    static String text(OptionalInt v) {
        return v.isPresent() ? Integer.toString(v.getAsInt()) : "-";
    }

    static String text(OptionalDouble v, int decimals) {
        return v.isPresent() ? fixed(v.getAsDouble(), decimals) : "-";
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
