// Time and fragmentation: MsFile.spectrum_at(), between(), indices_between(),
// precursor_of(), fragments_of(), groups() over the file's time index, and the native
// ion chromatograms MsFile.xic() (kavro.Xic). The index is built by the first of these
// calls, which takes a progress callback and honours Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "Arrays.hpp"
#include "Bindings.hpp"
#include "Progress.hpp"
#include "XicArguments.hpp"
#include "Values.hpp"

namespace kavro {
namespace python {

namespace {

// Spectra at given positions, each read when reached.
struct IndexedSpectra {
    // Its positions are fixed when it is made; next indexes into indices, not into the file.
    FilePtr file;
    std::vector<std::size_t> indices;
    std::size_t next = 0;
    bool withPeaks = true;
};

// A survey spectrum and every spectrum below it.
struct GroupObject {
    // The survey and each fragment are complete Spectrum objects, read when the group is reached.
    SpectrumObject survey;
    std::vector<SpectrumObject> fragments;
};

// The groups of a file, each read when reached.
struct GroupIterator {
    // The group layout is computed in full when the iterator is made, and only the spectra are
    // read lazily.
    FilePtr file;
    std::vector<summary::SpectrumGroup> groups;
    std::size_t next = 0;
    bool withPeaks = true;
};

// intensities holds one row per target and one column per entry of spectra and times.
struct XicObject {
    py::array_t<std::int64_t> spectra;
    py::array_t<double> times;
    py::array_t<double> intensities;
};

// Turns ms_level into the reader's form: None gives 0 (any level), 2 gives 2, and -1 raises
// ValueError before anything is read.
int level(std::optional<int> msLevel) {
    if (msLevel && *msLevel < 0)
        throw py::value_error("ms_level must not be negative (None or 0: any level)");
    return msLevel.value_or(0);
}

// What body(reader, progress) gives from the reader's time answers, the index built with
// progress when needed; a damaged header fails with the library's message, as in the
// Java API.
template <typename F>
auto withTimes(const FilePtr& f, const py::object& progress, F&& body) {
    // body runs inside the file's read with the reader and the progress handle that withProgress
    // passes, and its result is returned unchanged.
    return withProgress(progress, [&](summary::Progress* p) {
        return f->read([&](const summary::MsFileReader& r) { return body(r, p); });
    });
}

// An empty result becomes None. A found position is read with its peaks, after the time lookup has
// returned.
std::optional<SpectrumObject> spectrumOr(const FilePtr& f, std::optional<std::size_t> index) {
    if (!index)
        return std::nullopt;
    return readSpectrum(f, *index, true);
}

// Copies each position into a new int64 array; an empty vector gives an array of shape (0,).
py::array_t<std::int64_t> positions(const std::vector<std::size_t>& v) {
    py::array_t<std::int64_t> a(static_cast<py::ssize_t>(v.size()));
    std::int64_t* out = a.mutable_data();
    for (std::size_t k = 0; k < v.size(); ++k)
        out[k] = static_cast<std::int64_t>(v[k]);
    return a;
}

// The default bounds for xic, so a missing start or end admits every spectrum that has a time.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

void bindTimes(py::module_& m, MsFileClass& file) {
    py::class_<IndexedSpectra>(m, "SpectrumSelection", "Spectra at chosen positions, each read when reached.")
        .def("__iter__", [](IndexedSpectra& it) -> IndexedSpectra& { return it; }, "The iterator itself.")
        .def("__next__", [](IndexedSpectra& it) {
            // Once the positions run out, every call raises StopIteration.
            if (it.next >= it.indices.size())
                throw py::stop_iteration();
            // next moves forward before the read runs, so a spectrum that fails to read is skipped
            // by the next call.
            return readSpectrum(it.file, it.indices[it.next++], it.withPeaks);
        }, "Reads the next spectrum; StopIteration after the last.")
        .def("__len__", [](const IndexedSpectra& it) { return it.indices.size() - it.next; },
             "The number of spectra not yet reached.");

    // Wraps the spectra read for one summary group: its head first, then its members.
    py::class_<GroupObject>(m, "SpectrumGroup", "A spectrum without a precursor and every spectrum below it.")
        .def_readonly("survey", &GroupObject::survey, "The spectrum that heads the group (usually an MS1).")
        .def_readonly("fragments", &GroupObject::fragments,
                      "Every spectrum below it (MS2s, their MS3s ...), in file order.")
        .def("__repr__", [](const GroupObject& g) {
            return "<kavro.SpectrumGroup " + std::to_string(g.survey.summary.index) + " with " +
                   std::to_string(g.fragments.size()) + " fragments>";
        });

    py::class_<GroupIterator>(m, "GroupIterator", "The groups of a file, their spectra read when reached.")
        .def("__iter__", [](GroupIterator& it) -> GroupIterator& { return it; }, "The iterator itself.")
        .def("__next__", [](GroupIterator& it) {
            if (it.next >= it.groups.size())
                throw py::stop_iteration();
            // Advanced before any read, so if a read in this group raises, the whole group is
            // skipped by the next call.
            const summary::SpectrumGroup& g = it.groups[it.next++];
            GroupObject out{readSpectrum(it.file, g.head, it.withPeaks), {}};
            out.fragments.reserve(g.members.size());
            // Fragments keep the order of the group's members.
            for (std::size_t i : g.members)
                out.fragments.push_back(readSpectrum(it.file, i, it.withPeaks));
            return out;
        }, "Reads the next group; StopIteration after the last.")
        .def("__len__", [](const GroupIterator& it) { return it.groups.size() - it.next; },
             "The number of groups not yet reached.");

    py::class_<XicObject>(m, "Xic", R"doc(Ion chromatograms of many targets over the same spectra.

times, intensities = xic unpacks it: intensities[k] is target k's chromatogram.)doc")
        .def_readonly("spectra", &XicObject::spectra, "Positions of the spectra read, in file order (int64).")
        .def_readonly("times", &XicObject::times, "Their retention times in seconds (float64).")
        .def_readonly("intensities", &XicObject::intensities,
                      "float64 array of shape (targets, spectra): each target's value in each spectrum.")
        .def("__iter__", [](const XicObject& x) { return py::iter(py::make_tuple(x.times, x.intensities)); },
             "times, then intensities.")
        .def("__len__", [](const XicObject&) { return 2; }, "2: times and intensities.")
        .def("__repr__", [](const XicObject& x) {
            // shape(0) is the number of targets, the number of rows.
            return "<kavro.Xic of " + std::to_string(x.intensities.shape(0)) + " targets over " +
                   std::to_string(x.times.size()) + " spectra>";
        });

    // Appended to the docstring of each time lookup.
    const char* progressDoc = R"doc(

The first time lookup reads every spectrum header (a gzip file through all of it) to
build the file's time index; progress, when given, is called as progress(done, total)
at most a few times a second meanwhile (spectra read of the count; while a gzip file's
spectra are being found, the count its spectrum list declares, 0 when it declares
none) and once more at the end (done == total), and a return of False stops the work
with CancelledError. Ctrl-C stops it with KeyboardInterrupt, also while this call
waits for another thread building the index. A call from inside progress that needs
the index being built raises RuntimeError at once (other calls work).)doc";

    file.def(
        "spectrum_at",
        [](const FilePtr& f, double seconds, std::optional<int> msLevel, py::object progress) {
            // The level is checked before the time index is touched, so a bad argument never
            // starts the build.
            const int l = level(msLevel);
            std::optional<std::size_t> i =
                withTimes(f, progress, [&](const summary::MsFileReader& r, summary::Progress* p) {
                    return r.spectrumAt(seconds, l, p);
                });
            // The spectrum is read after the read that found its position has returned.
            return spectrumOr(f, i);
        },
        py::arg("seconds"), py::arg("ms_level") = py::none(), py::kw_only(), py::arg("progress") = py::none(),
        (std::string(R"doc(The spectrum (of ms_level, any when None) whose retention time is nearest seconds.

Between two equally near, the earlier time; between equal times, the lower index.
Spectra without a time are never found; None when no spectrum qualifies or seconds is NaN.)doc") + progressDoc).c_str());
    file.def(
        "indices_between",
        [](const FilePtr& f, double start, double end, std::optional<int> msLevel, py::object progress) {
            const int l = level(msLevel);
            std::vector<std::size_t> found =
                withTimes(f, progress, [&](const summary::MsFileReader& r, summary::Progress* p) {
                    return r.spectraBetween(start, end, l, p);
                });
            // The positions are returned without reading any spectrum.
            return positions(found);
        },
        py::arg("start"), py::arg("end"), py::arg("ms_level") = py::none(), py::kw_only(),
        py::arg("progress") = py::none(),
        (std::string(R"doc(Positions (int64 numpy array, file order) of the spectra of ms_level (any when
None) whose retention time t has start <= t <= end; empty when start > end.)doc") + progressDoc).c_str());
    file.def(
        "between",
        [](const FilePtr& f, double start, double end, std::optional<int> msLevel, bool peaks, py::object progress) {
            const int l = level(msLevel);
            std::vector<std::size_t> found =
                withTimes(f, progress, [&](const summary::MsFileReader& r, summary::Progress* p) {
                    return r.spectraBetween(start, end, l, p);
                });
            // The positions are found now, which builds the index if needed, and later changes
            // cannot alter them; only reading the spectra waits for iteration.
            return IndexedSpectra{f, std::move(found), 0, peaks};
        },
        py::arg("start"), py::arg("end"), py::arg("ms_level") = py::none(), py::kw_only(), py::arg("peaks") = true,
        py::arg("progress") = py::none(),
        (std::string(R"doc(The spectra indices_between() names, each read with its peaks (headers only
with peaks=False) when the iteration reaches it.)doc") + progressDoc).c_str());
    file.def(
        "precursor_of",
        [](const FilePtr& f, const Position& index, py::object progress) {
            // The position is resolved first, so IndexError comes before any index build.
            const std::size_t i = f->spectrumIndex(index);
            std::optional<std::size_t> p =
                withTimes(f, progress, [&](const summary::MsFileReader& r, summary::Progress* p) {
                    return r.precursorOf(i, p);
                });
            // The precursor is read with its peaks whatever the call was given.
            return spectrumOr(f, p);
        },
        py::arg("index"), py::kw_only(), py::arg("progress") = py::none(),
        (std::string(R"doc(The precursor spectrum of the spectrum at index, or None.

The spectrum its precursor reference names when that is an earlier spectrum of the
file; else, for MS level n >= 2, the nearest earlier spectrum of level n - 1; else None
(an MS1, an unknown level, nothing earlier). IndexError beyond the spectra.)doc") + progressDoc).c_str());
    file.def(
        "fragments_of",
        [](const FilePtr& f, const Position& index, bool peaks, py::object progress) {
            const std::size_t i = f->spectrumIndex(index);
            std::vector<std::size_t> found =
                withTimes(f, progress, [&](const summary::MsFileReader& r, summary::Progress* p) {
                    return r.fragmentsOf(i, p);
                });
            // Unlike between(), every fragment is read before the list is returned.
            std::vector<SpectrumObject> out;
            out.reserve(found.size());
            for (std::size_t k : found)
                out.push_back(readSpectrum(f, k, peaks));
            return out;
        },
        py::arg("index"), py::kw_only(), py::arg("peaks") = true, py::arg("progress") = py::none(),
        (std::string(R"doc(The spectra whose precursor (precursor_of()) is the spectrum at index, in
file order, as a list, with their peaks (headers only with peaks=False). IndexError
beyond the spectra.)doc") + progressDoc).c_str());
    file.def(
        "groups",
        [](const FilePtr& f, bool peaks, py::object progress) {
            // The groups are computed in full before the iterator is made.
            std::vector<summary::SpectrumGroup> groups =
                withTimes(f, progress, [&](const summary::MsFileReader& r, summary::Progress* p) {
                    return r.groups(p);
                });
            return GroupIterator{f, std::move(groups), 0, peaks};
        },
        py::kw_only(), py::arg("peaks") = true, py::arg("progress") = py::none(),
        (std::string(R"doc(Every spectrum in groups (kavro.SpectrumGroup): each spectrum without a
precursor with every spectrum below it, in the file order of the heads; each spectrum
is in exactly one group. A group's spectra are read with their peaks (headers only with
peaks=False) when the iteration reaches it.)doc") + progressDoc).c_str());

    file.def(
        "xic",
        [](const FilePtr& f, py::object targetsIn, std::optional<double> ppm, std::optional<double> da,
           std::optional<double> start, std::optional<double> end, const std::string& mode, int msLevel,
           py::object progress) {
            // Every argument is checked before the file is read, so a bad tolerance, mode, level
            // or target list fails at once.
            const summary::Tolerance tolerance = toleranceOf(ppm, da);
            const summary::XicMode how = xicModeOf(mode);
            if (msLevel < 1)
                throw py::value_error("ms_level must be at least 1");
            const std::vector<double> targets = targetsOf(targetsIn);
            // A bound left as None becomes infinite, so only spectra without a time drop out on
            // that side.
            const double from = start.value_or(-kInf), to = end.value_or(kInf);
            summary::XicResult x = withProgress(progress, [&](summary::Progress* p) {
                return f->read([&](const summary::MsFileReader& r) {
                    // Cancellation and pybind11's own exceptions pass through unchanged, and
                    // anything else becomes a Failure that carries the file's name.
                    try {
                        return r.xic(targets, tolerance, from, to, how, msLevel, p);
                    } catch (const summary::Cancelled&) {
                        throw;
                    } catch (const py::builtin_exception&) {
                        throw;
                    } catch (...) {
                        throw Failure::of(std::current_exception(), f->name());
                    }
                });
            });
            // n is the number of spectra that qualified, and it sets both the columns and the
            // length of times.
            const std::size_t n = x.spectra.size();
            // The intensities array is created with shape (targets, n) and is filled row by row
            // below.
            XicObject out{positions(x.spectra), ownedArray(std::move(x.times)),
                          py::array_t<double>({static_cast<py::ssize_t>(targets.size()), static_cast<py::ssize_t>(n)})};
            // The array is C-ordered, so row k starts at cells + k * n. With 2 targets and 3
            // spectra, row 1 starts at cells + 3.
            double* cells = out.intensities.mutable_data();
            // Each x.intensities row must hold n values. The n check skips memcpy when no spectrum
            // qualified.
            for (std::size_t k = 0; k < x.intensities.size(); ++k)
                if (n)
                    std::memcpy(cells + k * n, x.intensities[k].data(), n * sizeof(double));
            return out;
        },
        py::arg("targets"), py::kw_only(), py::arg("ppm") = py::none(), py::arg("da") = py::none(),
        py::arg("start") = py::none(), py::arg("end") = py::none(), py::arg("mode") = "sum", py::arg("ms_level") = 1,
        py::arg("progress") = py::none(), R"doc(Extracted ion chromatograms of many targets in one pass.

targets are m/z values; each window is target +- target * ppm * 1e-6 (ppm, 10 when
neither is given) or target +- da, bounds included. Over the spectra of ms_level whose
retention time t has start <= t <= end (all times when None; spectra without a time or
level left out), each target gets per spectrum the sum (mode="sum") or the largest
(mode="max") intensity of the peaks in its window, 0 without peaks. Only those spectra
are read, on every core, without the GIL.

Returns a kavro.Xic: times, intensities = f.xic(...) gives the times (seconds) and a
float64 array of shape (len(targets), len(times)); .spectra holds the positions.
progress as for spectrum_at(): while the time index is built when needed, then while
the spectra are read (done counts on, total grows by the spectra to read), with a last
call once all are read (done == total). Ctrl-C stops it with KeyboardInterrupt,
progress returning False with CancelledError; a call from inside progress on this file
either works or raises at once (RuntimeError for close() and for what needs the index
being built).)doc");
}

}  // namespace python
}  // namespace kavro
