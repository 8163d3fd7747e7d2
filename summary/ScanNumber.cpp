/*
 * Gets a scan number from a native id: the format's scan-number text converted to int, or the
 * 1-based position when that text is empty.
 */
#include "summary/ScanNumber.hpp"

#include <exception>

#include "data/Conversions.hpp"
#include "msdata/model/NativeId.hpp"

namespace kavro {
namespace summary {

namespace {

int fromId(cv::CVID nativeIdFormat, const std::string& id, std::size_t index) {
    const std::string text = msdata::nativeIdToScanNumber(nativeIdFormat, id);
    return text.empty() ? static_cast<int>(index + 1) : data::toInt(text);
}

}  // namespace

int scanNumber(cv::CVID nativeIdFormat, const std::string& id, std::size_t index, DamagedId onDamaged) {
    // With Throw, any exception from either step passes on. Otherwise it falls back to the
    // position, so index 4 gives 5.
    if (onDamaged == DamagedId::Throw)
        return fromId(nativeIdFormat, id, index);
    try {
        return fromId(nativeIdFormat, id, index);
    } catch (const std::exception&) {
        return static_cast<int>(index + 1);
    }
}

}  // namespace summary
}  // namespace kavro
