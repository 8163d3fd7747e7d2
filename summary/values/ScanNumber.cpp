#include "summary/values/ScanNumber.hpp"

#include <charconv>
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
    if (onDamaged == DamagedId::Throw)
        return fromId(nativeIdFormat, id, index);
    try {
        return fromId(nativeIdFormat, id, index);
    } catch (const std::exception&) {
        return static_cast<int>(index + 1);
    }
}

std::optional<int> firstPeakListScan(const std::string& scans) {
    const char* first = scans.data();
    const char* last = first + scans.size();
    while (first != last && (*first == ' ' || *first == '\t')) ++first;
    int n = 0;
    if (first == last || *first < '0' || *first > '9' || std::from_chars(first, last, n).ec != std::errc())
        return std::nullopt;
    return n;
}

int scanNumberOrFirstPeakListScan(cv::CVID nativeIdFormat, const std::string& id, std::size_t index,
                                  const std::string& peakListScans) {
    const std::optional<int> listed = firstPeakListScan(peakListScans);
    // "index=N" numbers the blocks of a peak list file, not scans.
    if (listed && nativeIdFormat == cv::MS_multiple_peak_list_nativeID_format)
        return *listed;
    try {
        std::string text = msdata::nativeIdToScanNumber(nativeIdFormat, id);
        // A "scan=N" id numbers scan N whatever format the file declares; a Thermo id's
        // controller terms say whether its scan term numbers this run's scans.
        if (text.empty() && id.find("scan=") != std::string::npos && msdata::nativeIdValue(id, "controllerType").empty())
            text = msdata::nativeIdValue(id, "scan");
        if (!text.empty())
            return data::toInt(text);
    } catch (const std::exception&) {
        // A damaged id numbers nothing either.
    }
    return listed ? *listed : static_cast<int>(index + 1);
}

}  // namespace summary
}  // namespace kavro
