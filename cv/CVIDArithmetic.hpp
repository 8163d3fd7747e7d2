// How a CVID is made from an accession such as "MS:1000511": the position of the prefix
// in the tables' prefix order (MS, UO, UNIMOD, BTO, IMS) times 100,000,000, plus the number.
// So "MS:1002312" is CVID 1002312 whether or not the tables hold that term.
#pragma once
#include <cstdint>
#include <string_view>

#include "cv/CVID.hpp"

namespace kavro {
namespace cv {

constexpr std::int64_t kCVIDsPerPrefix = 100000000;

// Prefix positions in the tables' order.
enum CVPrefix { CVPrefix_MS = 0, CVPrefix_UO = 1, CVPrefix_UNIMOD = 2, CVPrefix_BTO = 3, CVPrefix_IMS = 4 };

// Position of prefix ("MS", "UO", "UNIMOD", "BTO", "IMS") in the tables' order; -1 for any other.
int prefixIndex(std::string_view prefix);

// prefix * 100,000,000 + number, wide enough for any prefix and a 9-digit number; a value
// above the CVID range names no term.
constexpr std::int64_t cvidValue(int prefix, std::int64_t number) { return prefix * kCVIDsPerPrefix + number; }

// The prefix position a CVID was made from (MS for CVID_Unknown).
constexpr int prefixOf(CVID cvid) { return static_cast<int>(cvid / kCVIDsPerPrefix); }

}  // namespace cv
}  // namespace kavro
