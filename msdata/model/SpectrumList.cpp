/*
 * Implements the list's id-based lookups as linear scans over size() and spectrumIdentity(i). Each
 * scan returns positions in index order, and find returns size() when nothing matches. The base
 * list reports no data processing and no indexed values.
 */
#include "msdata/model/SpectrumList.hpp"

#include "msdata/model/NativeId.hpp"

namespace kavro {
namespace msdata {

// A list with no spectra still counts as non-empty when it has data processing.
bool SpectrumList::empty() const { return size() == 0 && !dataProcessingPtr(); }

std::size_t SpectrumList::find(const std::string& id) const {
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        if (spectrumIdentity(i).id == id) return i;
    }
    return n;
}

IndexList SpectrumList::findNameValue(const std::string& name, const std::string& value) const {
    IndexList result;
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        // A malformed id anywhere in the list throws out of the search. Because a missing term
        // reads as empty, an empty value matches every id without that name.
        if (nativeIdValue(spectrumIdentity(i).id, name) == value) result.push_back(i);
    }
    return result;
}

IndexList SpectrumList::findSpotID(const std::string& spotID) const {
    IndexList result;
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        if (spectrumIdentity(i).spotID == spotID) result.push_back(i);
    }
    return result;
}

std::string SpectrumList::indexedValue(std::size_t, cv::CVID) const { return std::string(); }

DataProcessingPtr SpectrumList::dataProcessingPtr() const { return DataProcessingPtr(); }

}  // namespace msdata
}  // namespace kavro
