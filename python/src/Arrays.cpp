#include "Arrays.hpp"

namespace kavro {
namespace python {

py::array_t<double> ownedArray(std::vector<double>&& values) {
    auto* held = new std::vector<double>(std::move(values));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

py::array_t<double> readOnlyArray(const std::vector<double>& values, const py::handle& owner) {
    py::array_t<double> a(static_cast<py::ssize_t>(values.size()), values.data(), owner);
    // The arrays of a spectrum are handed out as they were read: never written through.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

}  // namespace python
}  // namespace kavro
