// numpy arrays over values the C++ side read, without copying them again.
#pragma once
#include <pybind11/numpy.h>

#include <memory>
#include <vector>

namespace kavro {
namespace python {

namespace py = pybind11;

// An array that takes over values: the vector moves into a capsule the array owns.
py::array_t<double> ownedArray(std::vector<double>&& values);

// A read-only array over *values (empty when null), which owner keeps alive.
py::array_t<double> viewArray(const std::vector<double>* values, std::shared_ptr<const void> owner);

}  // namespace python
}  // namespace kavro
