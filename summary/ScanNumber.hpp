// The scan number of a spectrum: the number its native id carries in the document's
// id format, else its 1-based position.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "cv/CVID.hpp"

namespace kavro {
namespace summary {

// What a native id that should carry a scan number but cannot be read gives.
enum class DamagedId {
    Throw,       // the id's error (the scan-reader records)
    UsePosition  // the 1-based position, as for an id without a scan number (MsFile)
};

int scanNumber(cv::CVID nativeIdFormat, const std::string& id, std::size_t index, DamagedId onDamaged);

// The first number of a peak list scans value (MS_peak_list_scans, MGF SCANS: "1200",
// "1200-1205", "1200,1210"); none when the value does not begin with a number that
// fits an int.
std::optional<int> firstPeakListScan(const std::string& scans);

// The scan number MsFile serves: the first number of the spectrum's peak list scans
// where its native id numbers a position and not a scan (the "index=N" ids of peak
// list files, an id without a scan number, a damaged one), else scanNumber with
// DamagedId::UsePosition. The scan-reader records keep the id's number.
int scanNumberOrFirstPeakListScan(cv::CVID nativeIdFormat, const std::string& id, std::size_t index,
                                  const std::string& peakListScans);

}  // namespace summary
}  // namespace kavro
