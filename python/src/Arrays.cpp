#include "Arrays.hpp"

namespace kavro {
namespace python {

py::array_t<double> ownedArray(std::vector<double>&& values) {
    auto* held = new std::vector<double>(std::move(values));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

py::array_t<double> viewArray(const std::vector<double>* values, std::shared_ptr<const void> owner) {
    if (!values || values->empty())
        return py::array_t<double>(0);
    auto* held = new std::shared_ptr<const void>(std::move(owner));
    py::capsule keep(held, [](void* p) { delete static_cast<std::shared_ptr<const void>*>(p); });
    py::array_t<double> a(static_cast<py::ssize_t>(values->size()), values->data(), keep);
    // The values belong to the reader's spectrum, possibly shared: never written through.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

}  // namespace python
}  // namespace kavro
