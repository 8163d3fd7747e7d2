/*
 * Reads the start time term of a spectrum's first scan and converts it to seconds only when
 * converts() accepts its unit for the caller's TimeUnits.
 */
#include "summary/values/StartTime.hpp"

namespace kavro {
namespace summary {

using namespace cv;

namespace {

bool converts(CVID unit, TimeUnits units) {
    switch (unit) {
    case UO_second:
    case UO_minute: return true;
    // An hour is accepted for both wider sets. The MS second and minute terms are accepted only
    // for AnyTimeTerm, and a term without a unit is always unknown.
    case UO_hour: return units != TimeUnits::SecondsMinutes;
    case MS_second:
    case MS_minute: return units == TimeUnits::AnyTimeTerm;
    default: return false;
    }
}

}  // namespace

std::optional<double> startTimeSeconds(const msdata::Spectrum& spectrum, TimeUnits units) {
    if (spectrum.scanList.scans.empty())
        return std::nullopt;
    const data::CVParam t = spectrum.scanList.scans.front().cvParam(MS_scan_start_time);
    if (t.empty() || !converts(t.units, units))
        return std::nullopt;
    return t.timeInSeconds();
}

}  // namespace summary
}  // namespace kavro
