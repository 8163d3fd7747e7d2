// The objects the areas hand to each other: a spectrum's header with its peaks read
// with it or when first asked for, and the peaks themselves.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

#include "FileHandle.hpp"
#include "summary/reader/MsFileReader.hpp"

namespace kavro {
namespace python {

namespace py = pybind11;

// kavro.Peaks: m/z and intensity, and the first ion mobility array when there is one.
struct PeaksObject {
    py::array_t<double> mz;
    py::array_t<double> intensity;
    py::object ionMobility = py::none();  // an array, or None
    summary::IonMobilityKind ionMobilityKind = summary::IonMobilityKind::None;
};

// Peaks over the vectors of arrays, taken over without a copy; m/z and intensity share
// one owner (call with the GIL).
PeaksObject peaksOf(summary::PeakArrays&& arrays);

// kavro.Spectrum: the header of one spectrum and its peaks, none while they are not read
// (a spectrum read with peaks=False), or the failure of reading them. Its kavro.Peaks is
// made when first asked for: mz and intensity are handed out without it.
struct SpectrumObject {
    summary::SpectrumSummary summary;
    FilePtr file;
    std::optional<PeaksObject> peaks;
    py::object peaksObject;               // the kavro.Peaks handed out; null until then
    std::optional<Failure> peaksFailure;  // raised when the peaks are asked for
};

// How readSpectrum() reads: the header alone (peaks read when asked for, from the open
// file); header and peaks, raising what fails (iteration); header and peaks, or when the
// peaks cannot be read the header alone, which raises their failure when they are asked
// for. Peaks read with the header stay with the spectrum once the file is closed.
enum class SpectrumRead { Header, Whole, WholeOrHeader };

// Spectrum index of file (a checked position), read as how says.
SpectrumObject readSpectrum(const FilePtr& file, std::size_t index, SpectrumRead how);
// WholeOrHeader, or Header when withPeaks is false.
inline SpectrumObject readSpectrum(const FilePtr& file, std::size_t index, bool withPeaks) {
    return readSpectrum(file, index, withPeaks ? SpectrumRead::WholeOrHeader : SpectrumRead::Header);
}

}  // namespace python
}  // namespace kavro
