// The arguments ion chromatograms and ion images share, checked as Python gives them:
// a tolerance in ppm or Da, a mode and the target m/z values.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "summary/time/Xic.hpp"

namespace kavro {
namespace python {

// ppm or da (not both; 10 ppm when neither), finite and not negative; ValueError else.
inline summary::Tolerance toleranceOf(std::optional<double> ppm, std::optional<double> da) {
    if (ppm && da) throw pybind11::value_error("give ppm or da, not both");
    summary::Tolerance tolerance;
    tolerance.unit = da ? summary::Tolerance::Unit::Da : summary::Tolerance::Unit::Ppm;
    tolerance.value = da ? *da : ppm.value_or(10.0);
    if (!std::isfinite(tolerance.value) || tolerance.value < 0)
        throw pybind11::value_error("the tolerance must be finite and not negative");
    return tolerance;
}

// "sum" or "max"; ValueError else.
inline summary::XicMode xicModeOf(const std::string& mode) {
    if (mode == "sum") return summary::XicMode::Sum;
    if (mode == "max") return summary::XicMode::Max;
    throw pybind11::value_error("mode must be \"sum\" or \"max\", not \"" + mode + "\"");
}

// The target m/z values of a sequence of numbers, each finite; TypeError or ValueError else.
inline std::vector<double> targetsOf(const pybind11::object& targetsIn) {
    auto flat = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>::ensure(targetsIn);
    if (!flat) throw pybind11::type_error("targets must be m/z values (a sequence of numbers)");
    std::vector<double> targets(flat.data(), flat.data() + flat.size());
    for (double t : targets)
        if (!std::isfinite(t)) throw pybind11::value_error("target m/z must be finite: " + std::to_string(t));
    return targets;
}

}  // namespace python
}  // namespace kavro
