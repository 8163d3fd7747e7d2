// The areas of the module kavro._kavro, each bound by its own source file: an area adds
// its classes to the module and its methods to MsFile. A new area is one file defining a
// bind function and one line in Bindings.cpp's list.
#pragma once
#include <pybind11/pybind11.h>

#include "FileHandle.hpp"

namespace kavro {
namespace python {

namespace py = pybind11;

using MsFileClass = py::class_<FileHandle, std::shared_ptr<FileHandle>>;

void bindFile(py::module_& m, MsFileClass& file);
void bindPeaks(py::module_& m, MsFileClass& file);
void bindSpectra(py::module_& m, MsFileClass& file);
void bindChromatograms(py::module_& m, MsFileClass& file);
void bindRun(py::module_& m, MsFileClass& file);
void bindLookups(py::module_& m, MsFileClass& file);
void bindTimes(py::module_& m, MsFileClass& file);
void bindImaging(py::module_& m, MsFileClass& file);
void bindCheck(py::module_& m, MsFileClass& file);
void bindWriter(py::module_& m, MsFileClass& file);

}  // namespace python
}  // namespace kavro
