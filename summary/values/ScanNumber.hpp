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

// The scan number MsFile serves: the number of the id's term for scans in the declared
// format; else, whatever format is declared, the N of a "scan=N" term (not in a Thermo
// id, whose controller terms decide); else the first number of the spectrum's peak list
// scans (also first where the id numbers a position and not a scan: the "index=N" ids of
// peak list files); else the 1-based position (a damaged id included). The scan-reader
// records keep scanNumber's.
int scanNumberOrFirstPeakListScan(cv::CVID nativeIdFormat, const std::string& id, std::size_t index,
                                  const std::string& peakListScans);

}  // namespace summary
}  // namespace kavro
