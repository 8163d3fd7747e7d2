// The objects the areas hand to each other: a spectrum's header with its peaks read
// with it or when first asked for, and the peaks themselves.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>

#include "FileHandle.hpp"
#include "summary/MsFileReader.hpp"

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

// Peaks over the arrays view holds, without a copy (call with the GIL).
PeaksObject peaksOf(summary::PeakView&& view);

// kavro.Spectrum: the header of one spectrum; peaks is None until read.
struct SpectrumObject {
    summary::SpectrumSummary summary;
    FilePtr file;
    py::object peaks = py::none();
};

// Spectrum index of file (a checked position), with its peaks from the same read when
// withPeaks.
SpectrumObject readSpectrum(const FilePtr& file, std::size_t index, bool withPeaks);

}  // namespace python
}  // namespace kavro
