/*
 * Applies a SpectrumFilter in stages. Selection first tests position, native id and scan number
 * from the list's identity alone, then MS level and start time from a read header, and last the
 * caller's predicate. References records which positions were kept and clears precursor and scan
 * references whose target is not written, asking the same Selection, with cached answers, about
 * targets further on. dropEmptySums removes the summary params of a spectrum without peaks.
 */
#include "convert/Selection.hpp"

#include <algorithm>
#include <exception>

#include "msdata/model/NativeId.hpp"
#include "summary/values/ScanNumber.hpp"
#include "summary/values/StartTime.hpp"

namespace kavro {
namespace convert {

using msdata::Spectrum;
using msdata::SpectrumPtr;

// The filter's lists are copied into sets for lookup, so duplicates collapse.
Selection::Selection(const SpectrumFilter& filter, const msdata::SpectrumList& list, const msdata::MSData& msd)
    : filter_(filter), list_(list), idFormat_(msdata::nativeIdFormat(msd)),
      levels_(filter.msLevels.begin(), filter.msLevels.end()), ids_(filter.ids.begin(), filter.ids.end()),
      scans_(filter.scanNumbers.begin(), filter.scanNumbers.end()) {}

bool Selection::passesIdentity(std::size_t i) const {
    // Position bounds come first because they need no reading; the identity is read only when an
    // id or scan filter is given.
    if (filter_.first && i < *filter_.first) return false;
    if (filter_.last && i > *filter_.last) return false;
    if (ids_.empty() && scans_.empty()) return true;
    const std::string& id = list_.spectrumIdentity(i).id;
    if (!ids_.empty() && !ids_.count(id)) return false;
    if (!scans_.empty()) {
        int scan;
        try {
            scan = summary::scanNumberOrFirstPeakListScan(idFormat_, id, i, list_.indexedValue(i, cv::MS_peak_list_scans));
        } catch (const std::exception&) {
            // When no scan number can be derived, the position plus one stands for it: position 0
            // counts as scan 1.
            scan = static_cast<int>(i + 1);
        }
        if (!scans_.count(scan)) return false;
    }
    return true;
}

bool Selection::passesHeader(const Spectrum& s) const {
    if (!levels_.empty()) {
        // A missing or unreadable level counts as 0, so such a spectrum passes only if 0 is
        // listed.
        int level = 0;
        try {
            level = s.cvParam(cv::MS_ms_level).valueAs<int>();
        } catch (const std::exception&) {
        }
        if (!levels_.count(level)) return false;
    }
    if (filter_.fromSeconds || filter_.toSeconds) {
        // The start time converted to seconds; a spectrum with no time fails any time bound.
        const std::optional<double> t = summary::startTimeSeconds(s, summary::TimeUnits::SecondsMinutesHours);
        if (!t) return false;
        if (filter_.fromSeconds && *t < *filter_.fromSeconds) return false;
        if (filter_.toSeconds && *t > *filter_.toSeconds) return false;
    }
    return true;
}

void References::visit(std::size_t i, const std::string& id) {
    // A duplicate id keeps its first position and is not queued again; beyond 4096 ids the oldest
    // is forgotten.
    if (recent_.emplace(id, i).second) order_.push_back(id);
    if (order_.size() > kRecent) {
        recent_.erase(order_.front());
        order_.pop_front();
    }
}

void References::check(Spectrum& s, std::size_t i) {
    // kept_ grows to cover i; check must be called for each kept spectrum, in order, for earlier
    // targets to be judged right.
    if (kept_.size() <= i) kept_.resize(i + 1, false);
    kept_[i] = true;
    for (msdata::Precursor& p : s.precursors)
        if (!p.spectrumID.empty() && !keeps(p.spectrumID, i)) p.spectrumID.clear();
    for (msdata::Scan& scan : s.scanList.scans)
        if (!scan.spectrumID.empty() && !keeps(scan.spectrumID, i)) scan.spectrumID.clear();
}

// An id found neither among recent visits nor by the list's lookup names nothing written, so the
// reference is dropped.
bool References::keeps(const std::string& id, std::size_t i) {
    std::size_t p;
    auto it = recent_.find(id);
    if (it != recent_.end()) {
        p = it->second;
    } else {
        p = list_.find(id);
        if (!list_.has(p)) return false;
    }
    if (p == i) return true;
    // An earlier target counts only if check marked it kept.
    if (p < i) return p < kept_.size() && kept_[p];
    auto known = later_.find(p);
    // Later targets are judged once, and the answer is cached by position.
    if (known != later_.end()) return known->second;
    bool keep = false;
    try {
        if (selection_.passesIdentity(p)) {
            if (!selection_.needsHeader() && !selection_.hasPredicate()) {
                keep = true;
            } else {
                // The second argument asks for the arrays only when a predicate needs them.
                SpectrumPtr target = list_.spectrum(p, selection_.hasPredicate());
                keep = selection_.passesHeader(*target) && selection_.passesPredicate(*target, p);
            }
        }
    } catch (const std::exception&) {
        // Read in its turn, it fails with its own error.
    }
    return later_[p] = keep;
}

// Any array holding data leaves the params in place.
void dropEmptySums(Spectrum& s) {
    for (const msdata::BinaryDataArrayPtr& a : s.binaryDataArrayPtrs)
        if (a && !a->data.empty()) return;
    auto& p = s.cvParams;
    p.erase(std::remove_if(p.begin(), p.end(),
                           [](const msdata::CVParam& c) {
                               return c.cvid == cv::MS_base_peak_m_z || c.cvid == cv::MS_base_peak_intensity ||
                                      c.cvid == cv::MS_lowest_observed_m_z || c.cvid == cv::MS_highest_observed_m_z;
                           }),
            p.end());
}

}  // namespace convert
}  // namespace kavro
