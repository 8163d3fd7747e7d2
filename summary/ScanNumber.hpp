// The scan number of a spectrum: the number its native id carries in the document's
// id format, else its 1-based position.
#pragma once
#include <cstddef>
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

}  // namespace summary
}  // namespace kavro
