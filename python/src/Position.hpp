// A position as Python code gives it: any int (or object with __index__, a numpy integer),
// however large, so that a position beyond every list is an IndexError, never a TypeError.
#pragma once
#include <pybind11/pybind11.h>

#include <climits>
#include <string>

namespace kavro {
namespace python {

struct Position {
    long long value = 0;  // the int, or LLONG_MAX / LLONG_MIN beyond that range
    std::string beyond;   // the int's text when it lies beyond long long; else empty

    // The int's text, for messages.
    std::string text() const { return beyond.empty() ? std::to_string(value) : beyond; }
};

}  // namespace python
}  // namespace kavro

namespace pybind11 {
namespace detail {

template <>
struct type_caster<kavro::python::Position> {
    PYBIND11_TYPE_CASTER(kavro::python::Position, const_name("int"));

    bool load(handle src, bool) {
        if (!src || !PyIndex_Check(src.ptr()))
            return false;
        object i = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!i) {
            PyErr_Clear();
            return false;
        }
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        value.value = overflow > 0 ? LLONG_MAX : overflow < 0 ? LLONG_MIN : v;
        value.beyond = overflow ? std::string(str(i)) : std::string();
        return true;
    }

    static handle cast(const kavro::python::Position& p, return_value_policy, handle) {
        return PyLong_FromLongLong(p.value);
    }
};

}  // namespace detail
}  // namespace pybind11
