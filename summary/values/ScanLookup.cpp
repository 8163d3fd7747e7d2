/*
 * Finds spectra by scan number without reading any spectrum. The number is first turned into the
 * native id the document's format gives it. NativeIdOrPosition looks that id up in the list's
 * index, or treats the number as a 1-based position. The other lookups compute each index entry's
 * number with scanNumberOrFirstPeakListScan and compare it, taking the entry's id and its indexed
 * peak list scans. findByScanNumber returns one position; findAllByScanNumber walks every entry
 * and keeps each match.
 */
#include "summary/values/ScanLookup.hpp"

#include <stdexcept>
#include <string>

#include "data/Conversions.hpp"
#include "msdata/model/NativeId.hpp"
#include "summary/values/ScanNumber.hpp"

namespace kavro {
namespace summary {

std::size_t findByScanNumber(const msdata::MSData& msd, int scanNumber, ScanLookup lookup,
                             std::size_t scanCount) {
    const msdata::SpectrumList& list = *msd.run.spectrumListPtr;
    const cv::CVID format = msdata::nativeIdFormat(msd);
    const std::string text = data::toText(scanNumber);
    const std::string id = msdata::scanNumberToNativeId(format, text);
    if (lookup == ScanLookup::NativeIdOrPosition) {
        if (!id.empty())
            return list.find(id);
        // Computed in 64 bits: scan number 0 and below wrap to huge positions and throw.
        const std::size_t i = static_cast<std::size_t>(static_cast<long long>(scanNumber) - 1);
        // For example, scan number 5 with scanCount 10 gives position 4, and scan number 11
        // throws.
        if (i >= scanCount)
            throw std::out_of_range("[VaskAdapter] scanNumber " + text + " (treated as 1-based index) is out of range");
        return i;
    }
    const std::size_t n = list.size();
    // MsFile's number of the spectrum at i, from the list's index alone.
    const auto numberAt = [&](std::size_t i) {
        return scanNumberOrFirstPeakListScan(format, list.spectrumIdentity(i).id, i,
                                             list.indexedValue(i, cv::MS_peak_list_scans));
    };
    // The spectrum the id names, unless one before it has the number too.
    std::size_t end = n;
    // Worked case: if the id is found at 7 and its number matches, end becomes 7 and only
    // positions 0 to 6 are searched for an earlier match; otherwise all n are searched.
    if (!id.empty()) {
        const std::size_t i = list.find(id);
        if (i < n && numberAt(i) == scanNumber)
            end = i;
    }
    for (std::size_t i = 0; i < end; ++i)
        if (numberAt(i) == scanNumber)
            return i;
    // When nothing matched, end is still n, so the list size signals absence.
    return end;
}

std::vector<std::size_t> findAllByScanNumber(const msdata::MSData& msd, int scanNumber) {
    std::vector<std::size_t> found;
    const msdata::SpectrumList* list = msd.run.spectrumListPtr.get();
    // Unlike findByScanNumber, a document without a spectrum list gives an empty result here.
    if (!list) return found;
    const cv::CVID format = msdata::nativeIdFormat(msd);
    const std::size_t n = list->size();
    for (std::size_t i = 0; i < n; ++i)
        if (scanNumberOrFirstPeakListScan(format, list->spectrumIdentity(i).id, i,
                                          list->indexedValue(i, cv::MS_peak_list_scans)) == scanNumber)
            found.push_back(i);
    return found;
}

}  // namespace summary
}  // namespace kavro
