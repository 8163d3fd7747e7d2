// Prints, as one JSON document, every value orvant.kavro.MsFile gives for each file named
// on the command line: the run, the instrument, every spectrum field, peak and data array
// sums, every array's type, texts and exact integers, every term, the chromatograms, the
// lookups by scan number and id, time lookups at fixed times, precursor links and groups,
// ion chromatograms of fixed targets and the codes of the file check.
// test_matches_java.py compares it
// with what the Python module gives. Run as: java -cp kavro-vask.jar MsFileDump.java FILE...
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Path;
import java.util.List;
import java.util.Optional;
import java.util.OptionalDouble;
import java.util.OptionalInt;

import orvant.kavro.CheckReport;
import orvant.kavro.Chromatogram;
import orvant.kavro.DataArray;
import orvant.kavro.Instrument;
import orvant.kavro.MsFile;
import orvant.kavro.MsFileException;
import orvant.kavro.Peaks;
import orvant.kavro.RunInfo;
import orvant.kavro.Spectrum;
import orvant.kavro.SpectrumGroup;
import orvant.kavro.Term;
import orvant.kavro.Tolerance;
import orvant.kavro.Xic;
import orvant.kavro.XicMode;

public class MsFileDump {
    // The times looked up and the targets of the ion chromatograms; the same in test_matches_java.py.
    static final double[] TIMES = {-1, 0, 30, 300, 1000, 4114.53, 4200, 1e9, Double.NaN};
    static final double[] TARGETS = {99.0, 199.0, 445.12, 651.2614, 1000.0};

    private final StringBuilder out = new StringBuilder();

    public static void main(String[] args) {
        MsFileDump d = new MsFileDump();
        d.out.append('{');
        for (int k = 0; k < args.length; ++k) {
            if (k > 0) d.out.append(',');
            d.str(args[k]).append(':');
            d.file(args[k]);
            d.out.setLength(d.out.length() - 1);  // the file's closing brace: the check joins it
            d.check(args[k]);
            d.out.append('}');
        }
        System.out.println(d.out.append('}'));
    }

    private void file(String name) {
        int start = out.length();
        out.append('{');
        try (MsFile f = MsFile.open(Path.of(name))) {
            int n = f.spectrumCount();
            key("spectrum_count").append(n);
            key(",run_info");
            run(f.runInfo());
            key(",instrument");
            instrument(f.instrument());
            key(",spectra").append('[');
            for (int i = 0; i < n; ++i) {
                if (i > 0) out.append(',');
                spectrum(f, i);
            }
            out.append(']');
            int c = f.chromatogramCount();
            key(",chromatogram_count").append(c);
            key(",chromatograms").append('[');
            for (int i = 0; i < c; ++i) {
                if (i > 0) out.append(',');
                int at = out.length();
                try {
                    Chromatogram ch = f.chromatogram(i);
                    out.append('{');
                    key("id");
                    str(ch.id());
                    key(",size").append(ch.size());
                    key(",time_sum");
                    num(sum(ch.time()));
                    key(",intensity_sum");
                    num(sum(ch.intensity()));
                    key(",precursor_mz");
                    num(ch.precursorMz());
                    key(",product_mz");
                    num(ch.productMz());
                    key(",found_by_id").append(f.findChromatogramById(ch.id()).map(x -> String.valueOf(x.index())).orElse("null"));
                    key(",terms");
                    terms(f.chromatogramTerms(i));
                    out.append('}');
                } catch (MsFileException e) {
                    out.setLength(at);
                    error(e);
                }
            }
            out.append(']');
            key(",run_terms");
            guarded(() -> terms(f.runTerms()));
            key(",times");
            guarded(() -> times(f, n));
            key(",xic");
            guarded(() -> xic(f));
        } catch (MsFileException e) {
            out.setLength(start);
            error(e);
            return;
        } catch (UncheckedIOException e) {  // a count that meets damage on the way
            if (!(e.getCause() instanceof MsFileException cause))
                throw e;
            out.setLength(start);
            error(cause);
            return;
        }
        out.append('}');
    }

    private void spectrum(MsFile f, int i) {
        int start = out.length();
        try {
            Spectrum s = f.spectrum(i);
            out.append('{');
            key("index").append(s.index());
            key(",native_id");
            str(s.nativeId());
            key(",scan_number").append(s.scanNumber());
            key(",ms_level");
            num(s.msLevel());
            key(",retention_time");
            num(s.retentionTime());
            key(",polarity");
            str(s.polarity().name());
            key(",centroid").append(s.centroid().map(String::valueOf).orElse("null"));
            key(",peak_count").append(s.peakCount());
            key(",total_ion_current");
            num(s.totalIonCurrent());
            key(",total_ion_current_from_file").append(s.totalIonCurrentFromFile());
            key(",base_peak_mz");
            num(s.basePeakMz());
            key(",base_peak_intensity");
            num(s.basePeakIntensity());
            key(",base_peak_from_file").append(s.basePeakFromFile());
            key(",precursor_mz");
            num(s.precursorMz());
            key(",precursor_charge");
            num(s.precursorCharge());
            key(",precursor_intensity");
            num(s.precursorIntensity());
            key(",precursor_native_id");
            text(s.precursorNativeId());
            key(",isolation_window");
            if (s.isolationWindow().isPresent()) {
                var w = s.isolationWindow().get();
                out.append('[');
                num(w.targetMz());
                out.append(',');
                num(w.lowerOffset());
                out.append(',');
                num(w.upperOffset());
                out.append(']');
            } else {
                out.append("null");
            }
            key(",activation");
            text(s.activation());
            key(",collision_energy");
            num(s.collisionEnergy());
            key(",ion_mobility");
            if (s.ionMobility().isPresent()) {
                out.append('[');
                num(s.ionMobility().get().value());
                out.append(',');
                str(s.ionMobility().get().kind().name());
                out.append(']');
            } else {
                out.append("null");
            }
            key(",title");
            text(s.title());
            key(",file_position").append(s.filePosition());
            Optional<Spectrum> found = f.findByScanNumber(s.scanNumber());
            key(",found_by_scan_number").append(found.map(x -> String.valueOf(x.index())).orElse("null"));
            key(",all_by_scan_number");
            ints(f.findAllByScanNumber(s.scanNumber()));
            key(",found_by_id").append(f.findById(s.nativeId()).map(x -> String.valueOf(x.index())).orElse("null"));
            key(",terms");
            terms(f.terms(i));
            key(",peaks");
            peaks(f.peaks(i));
            key(",data_arrays").append('[');
            List<DataArray> arrays = f.dataArrays(i);
            for (int k = 0; k < arrays.size(); ++k) {
                DataArray a = arrays.get(k);
                out.append(k > 0 ? ",[" : "[");
                str(a.accession()).append(',');
                str(a.name()).append(',');
                str(a.unitAccession()).append(',').append(a.values().length).append(',');
                num(sum(a.values()));
                out.append(',');
                str(a.dataType()).append(',');
                str(a.compression()).append(',');
                list(a.strings());
                out.append(',');
                if (a.integers().isPresent()) {
                    long[] v = a.integers().get();
                    long total = 0;
                    for (long x : v) total += x;
                    out.append('[').append(v.length).append(',').append(total).append(']');
                } else {
                    out.append("null");
                }
                out.append(']');
            }
            out.append("]}");
        } catch (MsFileException e) {
            out.setLength(start);
            error(e);
        }
    }

    interface Part {
        void write() throws MsFileException, IOException;
    }

    // One part of a file's dump, or its failure in its place.
    private void guarded(Part part) {
        int at = out.length();
        try {
            part.write();
        } catch (MsFileException e) {
            out.setLength(at);
            error(e);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    private void terms(List<Term> terms) {
        out.append('[');
        for (int k = 0; k < terms.size(); ++k) {
            Term t = terms.get(k);
            out.append(k > 0 ? ",[" : "[");
            str(t.where()).append(',');
            str(t.accession()).append(',');
            str(t.name()).append(',');
            str(t.value()).append(',');
            str(t.unitAccession()).append(',');
            str(t.unitName()).append(',');
            str(t.type()).append(']');
        }
        out.append(']');
    }

    private void ints(int[] v) {
        out.append('[');
        for (int k = 0; k < v.length; ++k) {
            if (k > 0) out.append(',');
            out.append(v[k]);
        }
        out.append(']');
    }

    private void nums(double[] v) {
        out.append('[');
        for (int k = 0; k < v.length; ++k) {
            if (k > 0) out.append(',');
            num(v[k]);
        }
        out.append(']');
    }

    private static String index(Optional<Spectrum> s) {
        return s.map(x -> String.valueOf(x.index())).orElse("null");
    }

    // The spectra nearest each of TIMES (any level, MS1, MS2), the spectra between three
    // ranges, every spectrum's precursor and fragments, and the groups.
    private void times(MsFile f, int n) throws MsFileException, IOException {
        out.append("{\"at\":[");
        for (int k = 0; k < TIMES.length; ++k) {
            if (k > 0) out.append(',');
            out.append('[').append(index(f.spectrumAt(TIMES[k]))).append(',').append(index(f.spectrumAt(TIMES[k], 1)))
                .append(',').append(index(f.spectrumAt(TIMES[k], 2))).append(']');
        }
        out.append(']');
        key(",between").append('[');
        ints(f.indicesBetween(0, 300, 0).toArray());
        out.append(',');
        ints(f.indicesBetween(4000, 4300, 1).toArray());
        out.append(',');
        ints(f.indicesBetween(Double.NEGATIVE_INFINITY, Double.POSITIVE_INFINITY, 2).toArray());
        out.append(']');
        key(",precursor_of").append('[');
        for (int i = 0; i < n; ++i) {
            if (i > 0) out.append(',');
            out.append(index(f.precursorOf(i)));
        }
        out.append(']');
        key(",fragments_of").append('[');
        for (int i = 0; i < n; ++i) {
            if (i > 0) out.append(',');
            ints(f.fragmentsOf(i).stream().mapToInt(Spectrum::index).toArray());
        }
        out.append(']');
        key(",groups").append('[');
        List<SpectrumGroup> groups = f.groups().toList();
        for (int k = 0; k < groups.size(); ++k) {
            if (k > 0) out.append(',');
            SpectrumGroup g = groups.get(k);
            out.append('[').append(g.survey().index()).append(',');
            ints(g.fragments().stream().mapToInt(Spectrum::index).toArray());
            out.append(']');
        }
        out.append("]}");
    }

    // The ion chromatograms of TARGETS: 20 ppm summed over all times, 0.5 Da largest over 4000-4300 s.
    private void xic(MsFile f) throws MsFileException, IOException {
        Xic[] runs = {
            f.xic(TARGETS, Tolerance.ppm(20), Double.NEGATIVE_INFINITY, Double.POSITIVE_INFINITY, XicMode.SUM),
            f.xic(TARGETS, Tolerance.da(0.5), 4000, 4300, XicMode.MAX),
        };
        out.append('[');
        for (int r = 0; r < runs.length; ++r) {
            if (r > 0) out.append(',');
            Xic x = runs[r];
            out.append('[');
            ints(x.spectrumIndices());
            out.append(',');
            nums(x.times());
            for (int k = 0; k < x.targetCount(); ++k) {
                out.append(',');
                nums(x.intensities(k));
            }
            out.append(']');
        }
        out.append(']');
    }

    // The file check: format, gzip, and each problem's code, severity and spectrum.
    private void check(String name) {
        CheckReport r = MsFile.check(Path.of(name));
        key(",check").append('{');
        key("format");
        str(r.format());
        key(",gzip").append(r.gzip());
        key(",problems").append('[');
        for (int k = 0; k < r.problems().size(); ++k) {
            CheckReport.Problem p = r.problems().get(k);
            out.append(k > 0 ? ",[" : "[");
            str(p.code()).append(',');
            str(p.severity().name()).append(',');
            out.append(p.spectrumIndex().isPresent() ? String.valueOf(p.spectrumIndex().getAsInt()) : "null").append(']');
        }
        out.append(']');
        key(",omitted").append(r.omittedProblems());
        out.append('}');
    }

    private void peaks(Peaks p) {
        out.append('{');
        key("size").append(p.size());
        key(",mz_sum");
        num(sum(p.mz()));
        key(",intensity_sum");
        num(sum(p.intensity()));
        key(",ion_mobility_sum");
        if (p.ionMobility().isPresent()) num(sum(p.ionMobility().get()));
        else out.append("null");
        key(",ion_mobility_kind");
        if (p.ionMobilityKind().isPresent()) str(p.ionMobilityKind().get().name());
        else out.append("null");
        out.append('}');
    }

    private void run(RunInfo r) {
        out.append('{');
        key("run_id");
        text(r.runId());
        key(",start_time_stamp");
        text(r.startTimeStamp());
        key(",file_format");
        text(r.fileFormat());
        key(",native_id_format");
        text(r.nativeIdFormat());
        key(",source_files");
        list(r.sourceFiles());
        key(",file_content");
        list(r.fileContent());
        key(",software");
        list(r.software());
        out.append('}');
    }

    private void instrument(Instrument i) {
        out.append('{');
        key("id");
        text(i.id());
        key(",manufacturer");
        text(i.manufacturer());
        key(",model");
        text(i.model());
        key(",ionisation");
        text(i.ionisation());
        key(",analyzer");
        text(i.analyzer());
        key(",detector");
        text(i.detector());
        out.append('}');
    }

    private void error(MsFileException e) {
        out.append('{');
        key("error");
        str(e.getClass().getSimpleName());
        key(",message");
        str(e.getMessage());
        out.append('}');
    }

    // The sum in array order, as the Python side adds them.
    private static double sum(double[] values) {
        double s = 0;
        for (double v : values) s += v;
        return s;
    }

    private StringBuilder key(String k) {
        if (k.startsWith(",")) {
            out.append(',');
            k = k.substring(1);
        }
        return str(k).append(':');
    }

    private void list(List<String> items) {
        out.append('[');
        for (int k = 0; k < items.size(); ++k) {
            if (k > 0) out.append(',');
            str(items.get(k));
        }
        out.append(']');
    }

    private void text(Optional<String> t) {
        if (t.isPresent()) str(t.get());
        else out.append("null");
    }

    // Numbers JSON cannot hold travel as text ("NaN", "Infinity").
    private void num(double d) {
        if (Double.isNaN(d) || Double.isInfinite(d)) str(Double.toString(d));
        else out.append(d);
    }

    private void num(OptionalDouble d) {
        if (d.isPresent()) num(d.getAsDouble());
        else out.append("null");
    }

    private void num(OptionalInt i) {
        if (i.isPresent()) out.append(i.getAsInt());
        else out.append("null");
    }

    private StringBuilder str(String s) {
        out.append('"');
        for (int k = 0; k < s.length(); ++k) {
            char c = s.charAt(k);
            if (c == '"' || c == '\\') out.append('\\').append(c);
            else if (c < 0x20 || c == 0x7f) out.append(String.format("\\u%04x", (int) c));
            else out.append(c);
        }
        return out.append('"');
    }
}
