// Finding a spectrum by its scan number.
#pragma once
#include <cstddef>
#include <vector>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

enum class ScanLookup {
    // The id the document's format gives the number, found through the list's index; in
    // a format without scan numbers the number is the 1-based position, which must lie
    // below scanCount (std::out_of_range otherwise). The scan-reader records.
    NativeIdOrPosition,
    // The id the format gives the number, when that spectrum has the number; else the
    // first spectrum that has it. A spectrum's number is scanNumberOrFirstPeakListScan
    // over its id and the peak list scans its list's index holds (MGF SCANS), so no
    // spectrum is read. MsFile, whose files write ids with other terms besides the scan
    // number.
    NativeIdThenEveryId
};

// Position of the spectrum with this scan number; the list size when there is none. With
// NativeIdThenEveryId the first of several spectra with the number.
std::size_t findByScanNumber(const msdata::MSData& msd, int scanNumber, ScanLookup lookup,
                             std::size_t scanCount);

// Positions of every spectrum whose number (as NativeIdThenEveryId counts it) is
// scanNumber, ascending; empty when none.
std::vector<std::size_t> findAllByScanNumber(const msdata::MSData& msd, int scanNumber);

}  // namespace summary
}  // namespace kavro
