// The run header's times of the scan-reader records: the start times of the first and
// last spectra that count as scans.
#pragma once
#include <optional>

#include "msdata/model/SpectrumList.hpp"
#include "summary/adapter/ScanCount.hpp"

namespace kavro {
namespace summary {

struct RunTimes {
    double start = 0;  // seconds, first counted scan; 0 in a unit other than UO second or minute
    double end = 0;    // seconds, last counted scan; the same
};

// Reads spectra scans.first and scans.last of list (headers only). Empty when no
// spectrum that counts as a scan could be read.
std::optional<RunTimes> runTimes(const msdata::SpectrumList& list, const ScanCount& scans);

}  // namespace summary
}  // namespace kavro
