// numpy arrays over values the C++ side read, without copying them again.
#pragma once
#include <pybind11/numpy.h>

#include <utility>
#include <vector>

namespace kavro {
namespace python {

namespace py = pybind11;

// An array that takes over values: the vector moves into a capsule the array owns.
py::array_t<double> ownedArray(std::vector<double>&& values);

// The m/z and intensity vectors of one spectrum, owned together by its two arrays.
using PairOfArrays = std::pair<std::vector<double>, std::vector<double>>;

// A read-only array over values, which owner (a Python object, a capsule say) keeps alive.
py::array_t<double> readOnlyArray(const std::vector<double>& values, const py::handle& owner);

}  // namespace python
}  // namespace kavro
