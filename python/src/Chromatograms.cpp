// Chromatograms: kavro.Chromatogram and MsFile.chromatogram_count(), chromatogram(),
// chromatograms().
#include <pybind11/stl.h>

#include <cmath>
#include <optional>

#include "Arrays.hpp"
#include "Bindings.hpp"

namespace kavro {
namespace python {

namespace {

// The Python Chromatogram: a plain value holding one chromatogram's fields, with arrays that own
// their data through ownedArray, so it does not depend on the file staying open.
struct ChromatogramObject {
    std::size_t index = 0;
    std::string id;
    py::array_t<double> time;
    py::array_t<double> intensity;
    // None where the reader gave NaN, through known below.
    std::optional<double> precursorMz, productMz;
};

// NaN means the reader has no value, shown as None; e.g. NaN gives None, 412.5 gives 412.5.
std::optional<double> known(double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); }

// Going through FileHandle::readChromatogram reports a failure located at this index, with its id
// when that can be read; the vectors are then moved into their arrays, not copied.
ChromatogramObject readChromatogram(const FileHandle& f, std::size_t index) {
    summary::ChromatogramData c =
        f.readChromatogram(index, [&](const summary::MsFileReader& r) { return r.chromatogram(index); });
    return {c.index, std::move(c.id), ownedArray(std::move(c.time)), ownedArray(std::move(c.intensity)),
            known(c.precursorMz), known(c.productMz)};
}

}  // namespace

void bindChromatograms(py::module_& m, MsFileClass& file) {
    py::class_<ChromatogramObject>(m, "Chromatogram", "One chromatogram with its arrays (writable float64 numpy arrays).")
        .def_readonly("index", &ChromatogramObject::index, "Position in the chromatogram list, from 0.")
        .def_readonly("id", &ChromatogramObject::id, "The chromatogram's id, e.g. \"TIC\".")
        .def_readonly("time", &ChromatogramObject::time, "Times in seconds.")
        .def_readonly("intensity", &ChromatogramObject::intensity, "Intensities, one per time.")
        .def_readonly("precursor_mz", &ChromatogramObject::precursorMz, "Isolation target of the precursor, or None.")
        .def_readonly("product_mz", &ChromatogramObject::productMz, "Isolation target of the product, or None.")
        .def("__len__", [](const ChromatogramObject& c) { return c.time.size(); }, "The number of points.")
        .def("__repr__", [](const ChromatogramObject& c) {
            return "<kavro.Chromatogram " + std::to_string(c.index) + " " + c.id + " (" +
                   std::to_string(c.time.size()) + " points)>";
        });

    file.def("chromatogram_count", [](const FileHandle& f) {
        return f.read([](const summary::MsFileReader& r) { return r.chromatogramCount(); });
    }, "Number of chromatograms (0 for formats without them); a gzip mzML file's first call reads on to them.");
    // The index is resolved first (negative counts from the end, IndexError past the end), then
    // the chromatogram is read in a second call on the file.
    file.def("chromatogram", [](const FileHandle& f, const Position& index) {
        return readChromatogram(f, f.chromatogramIndex(index));
    }, py::arg("index"), R"doc(Reads one chromatogram with its arrays.

index counts from 0; a negative index counts from the end. Raises IndexError beyond the
chromatograms, MalformedDataError when the chromatogram is damaged.)doc");
    file.def("chromatograms", [](const FileHandle& f) {
        // The count is taken once; each chromatogram is then read in its own call, so a close()
        // from another thread partway through makes the next read raise ValueError.
        const std::size_t n = f.read([](const summary::MsFileReader& r) { return r.chromatogramCount(); });
        std::vector<ChromatogramObject> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(readChromatogram(f, i));
        return out;
    }, "Reads every chromatogram, as a list.");
}

}  // namespace python
}  // namespace kavro
