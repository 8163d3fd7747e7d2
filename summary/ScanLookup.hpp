// Finding a spectrum by its scan number.
#pragma once
#include <cstddef>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

enum class ScanLookup {
    // The id the document's format gives the number, found through the list's index; in
    // a format without scan numbers the number is the 1-based position, which must lie
    // below scanCount (std::out_of_range otherwise). The scan-reader records.
    NativeIdOrPosition,
    // The id the format gives the number; where the index has no such id, the first
    // spectrum whose own id carries the number (its position where it carries none).
    // MsFile, whose files write ids with other terms besides the scan number.
    NativeIdThenEveryId
};

// Position of the spectrum with this scan number; the list size when there is none.
std::size_t findByScanNumber(const msdata::MSData& msd, int scanNumber, ScanLookup lookup,
                             std::size_t scanCount);

}  // namespace summary
}  // namespace kavro
