/*
 * Marks positions once each, counting those left, and computes spans of a TimeIndex around entries
 * by MS level: between neighbouring entries, around found ones, back to a precursor, or forward
 * over fragments.
 */
#include "summary/time/SavedTimes.hpp"

#include <algorithm>
#include <cmath>

namespace kavro {
namespace summary {

SavedTimes::SavedTimes(std::size_t n) : flags_(new std::atomic<bool>[n]()), n_(n), left_(n) {}

void SavedTimes::mark(std::size_t k) {
    // exchange makes a repeated mark of k do nothing, so left_ drops once per position.
    if (k < n_ && !flags_[k].exchange(true, std::memory_order_acq_rel)) left_.fetch_sub(1, std::memory_order_acq_rel);
}

namespace {

bool ofLevel(const TimeEntry& e, int msLevel) {
    // msLevel 0 matches any level; entries without a retention time never match.
    return !std::isnan(e.retentionTime) && (msLevel == 0 || e.msLevel == msLevel);
}

}  // namespace

SavedTimes::Span SavedTimes::around(const TimeIndex& index, std::size_t i, int msLevel) {
    // Defaults to the whole index; e.g. i = 5 with matching entries at 3 and 8 gives {3, 8}.
    Span s{0, index.size() - 1};
    for (std::size_t k = i; k-- > 0;)
        if (ofLevel(index.entry(k), msLevel)) {
            s.first = k;
            break;
        }
    for (std::size_t k = i + 1; k < index.size(); ++k)
        if (ofLevel(index.entry(k), msLevel)) {
            s.last = k;
            break;
        }
    return s;
}

std::vector<SavedTimes::Span> SavedTimes::between(const TimeIndex& index, const std::vector<std::size_t>& found,
                                                  double from, double to, int msLevel) {
    if (!found.empty())
        return {{around(index, found.front(), msLevel).first, around(index, found.back(), msLevel).last}};
    std::vector<Span> spans;
    for (double t : {from, to}) {
        const std::optional<std::size_t> near = index.nearest(t, msLevel);
        spans.push_back(near ? around(index, *near, msLevel) : Span{0, index.size() - 1});
    }
    return spans;
}

SavedTimes::Span SavedTimes::precursor(const TimeIndex& index, std::size_t i, std::optional<std::size_t> p) {
    if (p) return {std::min(*p, i), i};
    // Without a known precursor, a spectrum of level 2 or more reaches back to 0.
    return {index.entry(i).msLevel >= 2 ? 0 : i, i};
}

SavedTimes::Span SavedTimes::fragments(const TimeIndex& index, std::size_t i, const std::vector<std::size_t>& found) {
    const int level = index.entry(i).msLevel;
    std::size_t last = index.size() - 1;
    for (std::size_t k = i + 1; k < index.size(); ++k) {
        const int l = index.entry(k).msLevel;
        // Stops at the next spectrum of level 1 up to i's own: level 2 followed by 3, 3, 2 ends at
        // the 2.
        if (l >= 1 && level >= 1 && l <= level) {
            last = k;
            break;
        }
    }
    if (!found.empty()) last = std::max(last, found.back());
    return {i, last};
}

}  // namespace summary
}  // namespace kavro
