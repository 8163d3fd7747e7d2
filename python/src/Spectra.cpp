// Spectra: kavro.Spectrum and its parts (Polarity, IsolationWindow, IonMobility), and
// reading spectra by position and in order (MsFile[i], spectrum(), spectra(), iteration).
#include <pybind11/stl.h>

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Bindings.hpp"
#include "Values.hpp"

namespace kavro {
namespace python {

using summary::SpectrumSummary;

namespace {

// Bound as kavro.Polarity. The polarity property derives it from the sign of the summary's
// polarity: above 0 gives Positive, below 0 gives Negative, and 0 gives Unknown.
enum class Polarity { Positive, Negative, Unknown };

// Each value is None where the summary holds NaN. The isolation_window properties build one only
// when at least one of the three values is known.
struct IsolationWindow {
    std::optional<double> targetMz, lowerOffset, upperOffset;
};

// The ion_mobility property builds one only when the kind is not None, so value is never shown
// without a kind.
struct IonMobilityValue {
    double value = 0;
    summary::IonMobilityKind kind = summary::IonMobilityKind::None;
};

// NaN marks an unknown double in the summaries, and this turns it into None for Python. For
// example, a retention time of NaN reads as None and 12.5 reads as 12.5.
std::optional<double> known(double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); }
// A level of 0 stands for a level the file does not give, so ms_level exposes it as None.
std::optional<int> nonZero(int v) { return v == 0 ? std::nullopt : std::optional<int>(v); }
// An empty string reads as None, so an id or title given as "" cannot be told from a missing one.
std::optional<std::string> text(const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); }

// The spectra of a file in order, each read when reached.
struct SpectrumIterator {
    // Holding the file pointer keeps the file object alive for as long as the iterator exists.
    FilePtr file;
    // Position that __next__ reads. It only moves past a spectrum that exists, so after the last
    // spectrum every further next() raises StopIteration again.
    std::size_t next = 0;
    // Chooses between a Whole read and a Header read in __next__.
    bool withPeaks = true;
};

// A property of the summary, given by get.
template <typename G>
void summaryProperty(py::class_<SpectrumObject>& c, const char* name, G get, const char* doc) {
    // get is captured by value, so each property keeps its own getter. Every access applies it to
    // the summary as it stands, and pybind11 converts the result, turning an empty optional into
    // None.
    c.def_property_readonly(name, [get](const SpectrumObject& s) { return get(s.summary); }, doc);
}

// The spectrum's peaks: those read with it, else read now from the open file.
const PeaksObject& peaksOfSpectrum(SpectrumObject& s) {
    // A failure recorded by a WholeOrHeader read is raised again on every access to the peaks.
    // Header properties never pass through here, so they keep working.
    if (s.peaksFailure)
        throw *s.peaksFailure;
    // Only a spectrum read without its peaks reaches this branch. After one successful read,
    // s.peaks stays set, so later calls and calls after close() return the stored peaks.
    if (!s.peaks) {
        // Checked before any read, so a spectrum read with peaks=False gives a clear error once
        // its file is closed.
        if (s.file->closed())
            throw py::value_error("I/O operation on closed file: spectrum " + std::to_string(s.summary.index) +
                                  " was read without its peaks (peaks=False), which are read from the open file");
        // The summary's index names the spectrum to read again.
        const std::size_t i = s.summary.index;
        // If this read throws, s.peaks stays empty, so the next access tries the read again.
        summary::PeakArrays arrays =
            s.file->readSpectrum(i, [&](const summary::MsFileReader& r) { return r.peakArrays(i); });
        // Stored so that the file is read at most once per spectrum for its peaks.
        s.peaks = peaksOf(std::move(arrays));
    }
    // The reference points into s and stays valid only while s does.
    return *s.peaks;
}

// The spectrum's kavro.Peaks, made once.
py::object peaksObjectOf(SpectrumObject& s) {
    // Made on first access and kept, so repeated spectrum.peaks calls return the same Python
    // object.
    if (!s.peaksObject)
        s.peaksObject = py::cast(peaksOfSpectrum(s));
    return s.peaksObject;
}

}  // namespace

// Reads a spectrum in one of three ways. Whole reads the header and peaks together and lets any
// failure propagate. WholeOrHeader tries the same read and, on a Failure other than NoMemory,
// keeps the failure and reads the header alone. Any other mode reads the header only and leaves
// the peaks to be read later.
SpectrumObject readSpectrum(const FilePtr& file, std::size_t index, SpectrumRead how) {
    SpectrumObject s;
    s.file = file;
    // A Whole read returns at once, so a failure here reaches the caller with no header fallback.
    if (how == SpectrumRead::Whole) {
        summary::PeakArrays arrays;
        s.summary = file->readSpectrum(index, [&](const summary::MsFileReader& r) { return r.spectrum(index, arrays); });
        s.peaks = peaksOf(std::move(arrays));
        return s;
    }
    // On success this gives the same result as a Whole read. It differs only in how a failure is
    // handled.
    if (how == SpectrumRead::WholeOrHeader) {
        summary::PeakArrays arrays;
        try {
            s.summary = file->readSpectrum(index, [&](const summary::MsFileReader& r) { return r.spectrum(index, arrays); });
            s.peaks = peaksOf(std::move(arrays));
            return s;
        } catch (const Failure& f) {
            // Running out of memory is raised at once rather than saved for a later peaks access.
            if (f.kind == ErrorKind::NoMemory)
                throw;
            s.peaksFailure = f;  // the header alone may still be read
        }
    }
    // Reached for header-only reads and after a failed WholeOrHeader read. If this read fails too,
    // its error propagates and the recorded peaks failure is lost along with s.
    s.summary = file->readSpectrum(index, [&](const summary::MsFileReader& r) { return r.spectrum(index); });
    return s;
}

void bindSpectra(py::module_& m, MsFileClass& file) {
    // Exposes the enum above; pybind11 makes its values attributes such as
    // kavro.Polarity.POSITIVE.
    py::enum_<Polarity>(m, "Polarity", "The scan polarity of a spectrum.")
        .value("POSITIVE", Polarity::Positive, "Positive ions.")
        .value("NEGATIVE", Polarity::Negative, "Negative ions.")
        .value("UNKNOWN", Polarity::Unknown, "The file does not say.");

    // The offsets are exposed as they are held, relative to the target.
    py::class_<IsolationWindow>(m, "IsolationWindow", "The isolation window of a precursor; None where unknown.")
        .def_readonly("target_mz", &IsolationWindow::targetMz, "Target m/z.")
        .def_readonly("lower_offset", &IsolationWindow::lowerOffset, "m/z below the target.")
        .def_readonly("upper_offset", &IsolationWindow::upperOffset, "m/z above the target.")
        .def("__repr__", [](const IsolationWindow& w) {
            // std::to_string prints six decimals, so 445.12 shows as "445.120000", and an absent
            // value shows as None.
            auto t = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("None"); };
            return "IsolationWindow(target_mz=" + t(w.targetMz) + ", lower_offset=" + t(w.lowerOffset) +
                   ", upper_offset=" + t(w.upperOffset) + ")";
        });

    py::class_<IonMobilityValue>(m, "IonMobility", "The ion mobility of a spectrum, in the unit its kind names.")
        .def_readonly("value", &IonMobilityValue::value, "The value, in kind's unit.")
        .def_readonly("kind", &IonMobilityValue::kind, "What the value measures.")
        .def("__repr__", [](const IonMobilityValue& v) {
            // The kind is rendered through Python's str of the bound enum, so it matches what
            // Python prints for that value.
            return "IonMobility(" + std::to_string(v.value) + ", " +
                   py::str(py::cast(v.kind)).cast<std::string>() + ")";
        });

    // Binds the summary's ion type directly. The properties below turn its NaN values and its
    // charge flag into None.
    py::class_<summary::PrecursorIon>(m, "SelectedIon", R"doc(One ion selected in a precursor; None where the file does not say.

terms holds every parameter the ion states (possible charge states, ion mobility, user
parameters ...).)doc")
        .def_property_readonly("mz", [](const summary::PrecursorIon& i) { return known(i.mz); },
                               "The selected ion's m/z (else its plain m/z term).")
        .def_property_readonly("charge", [](const summary::PrecursorIon& i) {
            // chargeGiven tells a stated charge of 0 apart from a missing charge, so 0 stays 0 and
            // only an absent charge becomes None.
            return i.chargeGiven ? std::optional<int>(i.charge) : std::nullopt;
        }, "The charge state (0 when the file states 0).")
        .def_property_readonly("intensity", [](const summary::PrecursorIon& i) { return known(i.intensity); },
                               "The ion's peak intensity.")
        .def_property_readonly("possible_charges", [](const summary::PrecursorIon& i) {
            // Collects the values of every term with the accession below, keeping file order and
            // duplicates.
            std::vector<int> out;
            for (const summary::TermSummary& t : i.terms)
                if (t.accession == "MS:1000633") {
                    try {
                        // std::stoi reads a leading integer, so "2" gives 2 and "3.0" gives 3. "x"
                        // throws invalid_argument and a value too large for int throws
                        // out_of_range, and both are skipped.
                        out.push_back(std::stoi(t.value));
                    } catch (const std::exception&) {
                        // a value that is no number names no charge
                    }
                }
            return out;
        }, "The possible charge states the file lists, in file order.")
        .def_readonly("terms", &summary::PrecursorIon::terms, "Every parameter the ion states, as kavro.Term.")
        .def("__repr__", [](const summary::PrecursorIon& i) {
            // The charge part is left out when no charge is given. The m/z is printed raw,
            // including an unknown one.
            return "<kavro.SelectedIon m/z " + std::to_string(i.mz) +
                   (i.chargeGiven ? ", charge " + std::to_string(i.charge) : std::string()) + ">";
        });

    // Binds the summary's precursor type; its getters follow the same None rules as the spectrum's
    // properties.
    py::class_<summary::PrecursorSummary>(m, "Precursor", R"doc(One precursor of a spectrum with all its selected ions.

Values the file does not give are None.)doc")
        .def_property_readonly("spectrum_native_id", [](const summary::PrecursorSummary& p) { return text(p.spectrumId); },
                               "Native id of the spectrum the precursor was selected from.")
        .def_property_readonly("isolation_window", [](const summary::PrecursorSummary& p) -> std::optional<IsolationWindow> {
            // The window is None only when all three values are unknown. For example, a target of
            // 500.0 with both offsets NaN gives IsolationWindow(target_mz=500.0,
            // lower_offset=None, upper_offset=None).
            if (std::isnan(p.isolationTarget) && std::isnan(p.isolationLowerOffset) && std::isnan(p.isolationUpperOffset))
                return std::nullopt;
            return IsolationWindow{known(p.isolationTarget), known(p.isolationLowerOffset), known(p.isolationUpperOffset)};
        }, "The isolation window.")
        .def_property_readonly("activation", [](const summary::PrecursorSummary& p) { return text(p.activation); },
                               "Dissociation methods, joined by \", \".")
        .def_property_readonly("collision_energy", [](const summary::PrecursorSummary& p) { return known(p.collisionEnergy); },
                               "Collision energy.")
        .def_readonly("selected_ions", &summary::PrecursorSummary::selectedIons,
                      "The selected ions in file order (kavro.SelectedIon).")
        .def_readonly("terms", &summary::PrecursorSummary::terms,
                      "The parameters of the precursor, its isolation window and its activation (kavro.Term).")
        .def("__repr__", [](const summary::PrecursorSummary& p) {
            // A precursor with an empty id shows a placeholder rather than an empty field.
            return "<kavro.Precursor " + (p.spectrumId.empty() ? std::string("(no spectrum)") : p.spectrumId) + ", " +
                   std::to_string(p.selectedIons.size()) + " selected ions>";
        });

    // Kept in s so the properties below can be added one by one, many of them through
    // summaryProperty.
    py::class_<SpectrumObject> s(m, "Spectrum", R"doc(The header of one spectrum, and its peaks.

Values the file does not give are None. mz, intensity and peaks come from the read that
gave the spectrum, however it was had (f[i], f[a:b], iteration, between(), lookups ...),
and stay with it once the file is closed. Only a spectrum read with peaks=False reads
them when first asked for, from the open file. Peaks that cannot be decoded raise
their MalformedDataError when asked for; the header is still served.)doc");
    // Read straight from the summary, with no conversion to None.
    s.def_property_readonly("index", [](const SpectrumObject& o) { return o.summary.index; },
                            "Position in the spectrum list, from 0.");
    summaryProperty(s, "native_id", [](const SpectrumSummary& v) { return v.id; }, "The native id, e.g. \"scan=19\".");
    summaryProperty(s, "scan_number", [](const SpectrumSummary& v) { return v.scanNumber; },
                    "The native id's scan number (a \"scan=N\" id's N whatever id format the file declares); an "
                    "MGF spectrum's first SCANS number; else index + 1.");
    // Level 0 becomes None, while any other level is exposed as it is.
    summaryProperty(s, "ms_level", [](const SpectrumSummary& v) { return nonZero(v.msLevel); }, "The MS level.");
    summaryProperty(s, "retention_time", [](const SpectrumSummary& v) { return known(v.retentionTime); },
                    "Scan start time in seconds.");
    summaryProperty(s, "polarity", [](const SpectrumSummary& v) {
        // Only the sign counts. For example, -1 gives Negative and 0 gives Unknown.
        return v.polarity > 0 ? Polarity::Positive : v.polarity < 0 ? Polarity::Negative : Polarity::Unknown;
    }, "The scan polarity.");
    summaryProperty(s, "centroid", [](const SpectrumSummary& v) {
        // A three-way value: below 0 means unknown (None), 0 means profile (False), and above 0
        // means centroid (True).
        return v.centroid < 0 ? std::nullopt : std::optional<bool>(v.centroid > 0);
    }, "True for centroid data, False for profile data.");
    // The count the summary declares, not the length of the decoded peaks.
    summaryProperty(s, "peak_count", [](const SpectrumSummary& v) { return v.peakCount; },
                    "The spectrum's declared number of peaks.");
    summaryProperty(s, "total_ion_current", [](const SpectrumSummary& v) { return known(v.totalIonCurrent); },
                    "From the file, else the sum of the intensities (None when those cannot be decoded).");
    // A plain bool, exposed as it is, with no None case.
    summaryProperty(s, "total_ion_current_from_file", [](const SpectrumSummary& v) { return v.totalIonCurrentFromFile; },
                    "Whether total_ion_current is the file's.");
    summaryProperty(s, "base_peak_mz", [](const SpectrumSummary& v) { return known(v.basePeakMz); },
                    "From the file, else the most intense peak's m/z (None without peaks).");
    summaryProperty(s, "base_peak_intensity", [](const SpectrumSummary& v) { return known(v.basePeakIntensity); },
                    "From the file, else the most intense peak's intensity (None without peaks).");
    summaryProperty(s, "base_peak_from_file", [](const SpectrumSummary& v) { return v.basePeakFromFile; },
                    "Whether the base peak is the file's.");
    summaryProperty(s, "precursor_mz", [](const SpectrumSummary& v) { return known(v.precursorMz); },
                    "m/z of the first selected ion of the first precursor.");
    // Follows the same rule as SelectedIon.charge: a stated 0 stays 0.
    summaryProperty(s, "precursor_charge", [](const SpectrumSummary& v) {
        return v.precursorChargeGiven ? std::optional<int>(v.precursorCharge) : std::nullopt;
    }, "Charge state of the first selected ion (0 when the file states 0); None when not given.");
    summaryProperty(s, "precursor_intensity", [](const SpectrumSummary& v) { return known(v.precursorIntensity); },
                    "Intensity of the first selected ion.");
    summaryProperty(s, "precursor_native_id", [](const SpectrumSummary& v) { return text(v.precursorId); },
                    "Native id of the precursor spectrum.");
    // Uses the same all-unknown rule as Precursor.isolation_window, applied to the first
    // precursor's values held in the summary.
    summaryProperty(s, "isolation_window", [](const SpectrumSummary& v) -> std::optional<IsolationWindow> {
        if (std::isnan(v.isolationTarget) && std::isnan(v.isolationLowerOffset) && std::isnan(v.isolationUpperOffset))
            return std::nullopt;
        return IsolationWindow{known(v.isolationTarget), known(v.isolationLowerOffset), known(v.isolationUpperOffset)};
    }, "The precursor's isolation window.");
    summaryProperty(s, "activation", [](const SpectrumSummary& v) { return text(v.activation); },
                    "Dissociation methods, joined by \", \".");
    summaryProperty(s, "collision_energy", [](const SpectrumSummary& v) { return known(v.collisionEnergy); },
                    "Collision energy.");
    // The lambda returns the vector by value, so each access builds a new Python list, and
    // changing that list leaves the spectrum unchanged.
    summaryProperty(s, "precursors", [](const SpectrumSummary& v) { return v.precursors; },
                    "Every precursor in file order (kavro.Precursor), each with all its selected ions; the "
                    "precursor_* properties give the first precursor's first ion.");
    // The kind alone decides whether there is a value. With kind None the property is None
    // whatever value holds.
    summaryProperty(s, "ion_mobility", [](const SpectrumSummary& v) -> std::optional<IonMobilityValue> {
        if (v.ionMobilityKind == summary::IonMobilityKind::None)
            return std::nullopt;
        return IonMobilityValue{v.ionMobility, v.ionMobilityKind};
    }, "The spectrum's (or its scan's) ion mobility value.");
    summaryProperty(s, "title", [](const SpectrumSummary& v) { return text(v.title); }, "The title (MGF TITLE).");
    // Exposed as it is; -1 passes through unchanged.
    summaryProperty(s, "file_position", [](const SpectrumSummary& v) { return v.filePosition; },
                    "Byte offset of the spectrum in its file; -1 when unknown.");
    // Goes through the cached kavro.Peaks object, while mz and intensity below read the peaks
    // directly. All three share the lazy read and the stored-failure rule.
    s.def_property_readonly("peaks", &peaksObjectOf, "The peaks (a kavro.Peaks).");
    s.def_property_readonly("mz", [](SpectrumObject& o) { return peaksOfSpectrum(o).mz; }, "m/z values: peaks.mz.");
    s.def_property_readonly("intensity", [](SpectrumObject& o) { return peaksOfSpectrum(o).intensity; },
                            "Intensities: peaks.intensity.");
    // Uses the raw level and the declared count, so a spectrum of unknown level shows as MS0.
    s.def("__repr__", [](const SpectrumObject& o) {
        return "<kavro.Spectrum " + std::to_string(o.summary.index) + " " + o.summary.id + " (MS" +
               std::to_string(o.summary.msLevel) + ", " + std::to_string(o.summary.peakCount) + " peaks)>";
    });

    // Returning the iterator itself from __iter__ lets a for loop take it directly.
    py::class_<SpectrumIterator>(m, "SpectrumIterator", "The spectra of a file in order, each read when reached.")
        .def("__iter__", [](SpectrumIterator& it) -> SpectrumIterator& { return it; }, "The iterator itself.")
        .def("__next__", [](SpectrumIterator& it) {
            // hasSpectrum runs under the file's read, so the end is found without reading the
            // spectrum itself.
            const std::size_t i = it.next;
            if (!it.file->read([i](const summary::MsFileReader& r) { return r.hasSpectrum(i); }))
                throw py::stop_iteration();
            // Advanced before the spectrum is read, so if that read raises, the next call moves on
            // to the following spectrum instead of trying the same one again.
            it.next = i + 1;
            return readSpectrum(it.file, i, it.withPeaks ? SpectrumRead::Whole : SpectrumRead::Header);
        }, "Reads the next spectrum; StopIteration after the last.");

    // spectrumIndex turns a position into an index, counting negative positions from the end and
    // raising IndexError beyond the spectra.
    file.def(
        "__getitem__",
        [](const FilePtr& f, const Position& index) { return readSpectrum(f, f->spectrumIndex(index), true); },
        py::arg("index"), "The spectrum at index (negative from the end) with its peaks; IndexError beyond the spectra.");
    file.def(
        "__getitem__",
        [](const FilePtr& f, py::slice slice) {
            // compute fills these with Python's slice rules against n, clipping out-of-range
            // bounds, so a slice past the end gives an empty list.
            std::size_t start = 0, stop = 0, step = 0, length = 0;
            // The count is read once, and the slice is resolved against that count.
            const std::size_t n = f->read([](const summary::MsFileReader& r) { return r.spectrumCount(); });
            // A false result means Python has already set an error, for example ValueError for a
            // step of 0, and that error is raised unchanged.
            if (!slice.compute(n, &start, &stop, &step, &length))
                throw py::error_already_set();
            std::vector<SpectrumObject> out;
            out.reserve(length);
            // A negative step is held in size_t as a wrapped value, and unsigned addition wraps
            // back, so positions still go down. With n=5, [::-2] gives start 4 and length 3,
            // reading 4, 2 and 0.
            for (std::size_t k = 0; k < length; ++k, start += step)
                out.push_back(readSpectrum(f, start, true));
            return out;
        },
        py::arg("slice"), "The spectra of a slice, as a list, each with its peaks.");
    file.def(
        "spectrum",
        [](const FilePtr& f, const Position& index, bool peaks) { return readSpectrum(f, f->spectrumIndex(index), peaks); },
        py::arg("index"), py::kw_only(), py::arg("peaks") = true, R"doc(Reads one spectrum.

index counts from 0; a negative index counts from the end. Its peaks come from the same
read; with peaks=False only the header is read, and the peaks are read from the open
file when asked for. Raises IndexError beyond the spectra, MalformedDataError when the
spectrum is damaged.)doc");
    // Each call makes a new iterator from position 0 that reads headers only when peaks is False.
    file.def(
        "spectra",
        [](const FilePtr& f, bool peaks) { return SpectrumIterator{f, 0, peaks}; },
        py::kw_only(), py::arg("peaks") = true, R"doc(All spectra in file order, each read when the iteration reaches it.

With peaks=True (the default) each spectrum's peaks come from the same read; with
peaks=False only the headers are read (peaks are then read when asked for). A damaged
spectrum raises MalformedDataError from next().)doc");
    // A new iterator on each call, so two loops over the same file each start from the first
    // spectrum.
    file.def(
        "__iter__", [](const FilePtr& f) { return SpectrumIterator{f, 0, true}; },
        "The spectra in file order with their peaks, as spectra().");
}

}  // namespace python
}  // namespace kavro
