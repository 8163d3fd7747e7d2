/*
 * Reads the headers of the first and last counted scans and takes their start times in seconds; a
 * start time that cannot be read that way gives 0 and the result is kept.
 */
#include "summary/adapter/RunTimes.hpp"

#include "summary/values/AdapterSpectrum.hpp"
#include "summary/values/StartTime.hpp"

namespace kavro {
namespace summary {

std::optional<RunTimes> runTimes(const msdata::SpectrumList& list, const ScanCount& scans) {
    if (scans.count == 0 || !scans.anyRead())
        return std::nullopt;
    const auto seconds = [&list](std::size_t i) {
        return startTimeSeconds(*adapterSpectrum(list, i, false), TimeUnits::SecondsMinutes).value_or(0);
    };
    RunTimes t;
    t.start = seconds(scans.first);
    t.end = seconds(scans.last);
    return t;
}

}  // namespace summary
}  // namespace kavro
