// Lookups: finding spectra without reading them (MsFile.find_by_scan_number()).
#include <pybind11/stl.h>

#include <optional>

#include "Bindings.hpp"
#include "Values.hpp"

namespace kavro {
namespace python {

void bindLookups(py::module_&, MsFileClass& file) {
    file.def("find_by_scan_number", [](const FilePtr& f, int scanNumber) -> std::optional<SpectrumObject> {
        const std::optional<std::size_t> found = f->readAlone([&](const summary::MsFileReader& r) {
            const std::size_t i = r.findByScanNumber(scanNumber);
            return r.hasSpectrum(i) ? std::optional<std::size_t>(i) : std::nullopt;
        });
        if (!found)
            return std::nullopt;
        return readSpectrum(f, *found, false);
    }, py::arg("scan_number"), R"doc(The spectrum with this scan number (as Spectrum.scan_number gives it), or None.

Found without reading the spectra (an MGF file's SCANS lines are noted when it opens).)doc");
}

}  // namespace python
}  // namespace kavro
