// The scan start time of a spectrum in seconds, from the first scan's term.
#pragma once
#include <optional>

#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace summary {

// The units a reading converts; a time in any other unit is unknown.
enum class TimeUnits {
    SecondsMinutes,       // UO second and minute (the run header's first and last times)
    SecondsMinutesHours,  // UO second, minute and hour (MsFile)
    AnyTimeTerm           // UO second, minute, hour and the MS second and minute terms (scan headers)
};

// Empty when the spectrum has no scan, the scan no start time, or its unit is not one
// of units.
std::optional<double> startTimeSeconds(const msdata::Spectrum& spectrum, TimeUnits units);

}  // namespace summary
}  // namespace kavro
