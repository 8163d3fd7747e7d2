/*
 * Builds, queries and serializes an index of each spectrum's time, MS level and precursor. The
 * constructor links each spectrum to an earlier precursor in one pass, then turns the links into a
 * packed child table and sorts the spectra that have a time by (time, index). nearest and between
 * search that sorted list, while precursorOf, fragmentsOf and groups read the link tables. encode
 * writes a tag, a count and one fixed-size record per entry. decode checks all three before
 * rebuilding through the constructor, so a decoded index gets the same derived tables.
 */
#include "summary/time/TimeIndex.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kavro {
namespace summary {

namespace {

constexpr char kMagic[8] = {'k', 'v', 't', 'i', 'm', 'e', '0', '1'};
// This is the fields' sizes summed rather than sizeof(TimeEntry), because put appends them back to
// back with no padding.
constexpr std::size_t kEntryBytes = sizeof(double) + sizeof(std::int32_t) + sizeof(double) + sizeof(std::int64_t);

template <typename T>
void put(std::string& out, T value) {
    // The value's bytes are copied as they lie in memory, in host byte order.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T take(const char*& p) {
    T value;
    // memcpy reads from a possibly unaligned position; the caller must make sure enough bytes
    // remain.
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

}  // namespace

TimeIndex::TimeIndex(std::vector<TimeEntry> entries) : entries_(std::move(entries)) {
    const std::size_t n = entries_.size();
    // byTime_ holds indexes as uint32, so a larger count could not be stored.
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("[TimeIndex] Too many spectra: " + std::to_string(n));
    // Precursors: a reference to an earlier spectrum, else the nearest earlier one of the
    // level below, tracked as the last spectrum seen of each level.
    parent_.assign(n, -1);
    // lastOfLevel[L] is the latest spectrum of level L seen so far, or -1; it grows on demand.
    std::vector<std::int64_t> lastOfLevel;
    for (std::size_t i = 0; i < n; ++i) {
        const TimeEntry& e = entries_[i];
        // Only an earlier reference is honoured, so every parent index is below its child.
        // groups() and the tree shape depend on this.
        if (e.precursorRef >= 0 && static_cast<std::size_t>(e.precursorRef) < i) {
            parent_[i] = e.precursorRef;
        } else if (e.msLevel >= 2 && static_cast<std::size_t>(e.msLevel - 1) < lastOfLevel.size()) {
            // For MS1 at 0, MS2 at 1 and 2, MS1 at 3 and MS2 at 4, the parents come out as -1, 0,
            // 0, -1, 3. The parent stays -1 when that level has no spectrum yet.
            parent_[i] = lastOfLevel[static_cast<std::size_t>(e.msLevel - 1)];
        }
        // Level 0 (unknown) and negative levels never serve as a level-based precursor.
        if (e.msLevel >= 1) {
            // Levels beyond any real instrument's are kept apart from the table.
            if (static_cast<std::size_t>(e.msLevel) >= lastOfLevel.size() && e.msLevel < 64)
                lastOfLevel.resize(static_cast<std::size_t>(e.msLevel) + 1, -1);
            // Levels of 64 or more never enter the table, so they are never chosen as a precursor
            // by level.
            if (static_cast<std::size_t>(e.msLevel) < lastOfLevel.size())
                lastOfLevel[static_cast<std::size_t>(e.msLevel)] = static_cast<std::int64_t>(i);
        }
    }
    // Each child is counted in slot parent+1. For the example above this gives [0,2,0,0,1,0].
    childStart_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (parent_[i] >= 0) ++childStart_[static_cast<std::size_t>(parent_[i]) + 1];
    // The prefix sum turns the counts into start offsets: [0,2,2,2,3,3], so spectrum 0 owns
    // children_[0..2) and spectrum 3 owns [2..3).
    for (std::size_t i = 0; i < n; ++i) childStart_[i + 1] += childStart_[i];
    children_.resize(childStart_[n]);
    // fill is a write cursor per parent. Because i ascends, each parent's children land in file
    // order.
    std::vector<std::size_t> fill(childStart_.begin(), childStart_.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (parent_[i] >= 0) children_[fill[static_cast<std::size_t>(parent_[i])]++] = i;

    // Spectra with a NaN time are left out here, so no time query can find them.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(entries_[i].retentionTime)) byTime_.push_back(static_cast<std::uint32_t>(i));
    // The stable sort keeps index order among equal times; nearest's lowest-index tie rule relies
    // on that.
    std::stable_sort(byTime_.begin(), byTime_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return entries_[a].retentionTime < entries_[b].retentionTime;
    });
}

std::optional<std::size_t> TimeIndex::nearest(double seconds, int msLevel) const {
    if (std::isnan(seconds)) return std::nullopt;
    const auto timeOf = [this](std::uint32_t i) { return entries_[i].retentionTime; };
    const auto fits = [&](std::uint32_t i) { return msLevel == 0 || entries_[i].msLevel == msLevel; };
    // The first at or after seconds, and the last before it, of the level asked for.
    const auto at = std::lower_bound(byTime_.begin(), byTime_.end(), seconds,
                                     [&](std::uint32_t i, double t) { return timeOf(i) < t; });
    // The first fitting entry at or after seconds is already the lowest index of its time.
    auto after = at;
    while (after != byTime_.end() && !fits(*after)) ++after;
    auto before = at;
    std::optional<std::uint32_t> earlier;
    // This walks back to the last fitting entry before seconds, then over its equal-time run to
    // reach the lowest fitting index.
    while (before != byTime_.begin()) {
        --before;
        if (fits(*before)) {
            // The lowest index among spectra of that same time.
            const double t = timeOf(*before);
            earlier = *before;
            while (before != byTime_.begin() && timeOf(*(before - 1)) == t) {
                --before;
                if (fits(*before)) earlier = *before;
            }
            break;
        }
    }
    if (after == byTime_.end()) return earlier ? std::optional<std::size_t>(*earlier) : std::nullopt;
    if (!earlier) return *after;
    const double dBefore = seconds - timeOf(*earlier);
    const double dAfter = timeOf(*after) - seconds;
    // A tie goes to the earlier time. For seconds 10 with neighbours at 9 and 11, both distances
    // are 1, so the spectrum at 9 wins.
    return dBefore <= dAfter ? *earlier : *after;
}

std::vector<std::size_t> TimeIndex::between(double from, double to, int msLevel) const {
    std::vector<std::size_t> found;
    // This also rejects a NaN bound, since every comparison with NaN is false.
    if (!(from <= to)) return found;
    const auto first = std::lower_bound(byTime_.begin(), byTime_.end(), from,
                                        [this](std::uint32_t i, double t) { return entries_[i].retentionTime < t; });
    // upper_bound keeps times equal to `to`, making the range inclusive at both ends.
    const auto last = std::upper_bound(first, byTime_.end(), to,
                                       [this](double t, std::uint32_t i) { return t < entries_[i].retentionTime; });
    for (auto it = first; it != last; ++it)
        if (msLevel == 0 || entries_[*it].msLevel == msLevel) found.push_back(*it);
    // The matches come out in time order and are sorted back into file order.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::size_t> TimeIndex::precursorOf(std::size_t index) const {
    if (index >= entries_.size())
        throw std::out_of_range("[TimeIndex] Spectrum index " + std::to_string(index) + " is out of range; the file has " +
                                std::to_string(entries_.size()) + " spectra.");
    const std::int64_t p = parent_[index];
    return p < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(p));
}

std::vector<std::size_t> TimeIndex::fragmentsOf(std::size_t index) const {
    // This call is made only for its out_of_range check, which keeps the index + 1 read below in
    // bounds.
    precursorOf(index);  // checks index
    return std::vector<std::size_t>(children_.begin() + static_cast<std::ptrdiff_t>(childStart_[index]),
                                    children_.begin() + static_cast<std::ptrdiff_t>(childStart_[index + 1]));
}

std::vector<SpectrumGroup> TimeIndex::groups() const {
    // A parent is always earlier: each spectrum's head is its parent's, found in one pass.
    const std::size_t n = entries_.size();
    // For the example file the result is {0: [1, 2]} and {3: [4]}.
    std::vector<std::size_t> headOf(n);
    std::vector<std::size_t> groupOf(n);
    std::vector<SpectrumGroup> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (parent_[i] < 0) {
            headOf[i] = i;
            groupOf[i] = out.size();
            out.push_back(SpectrumGroup{i, {}});
        } else {
            const std::size_t p = static_cast<std::size_t>(parent_[i]);
            headOf[i] = headOf[p];
            groupOf[i] = groupOf[p];
            // The parent's group is always set already, because parent < i; members are appended
            // in file order.
            out[groupOf[i]].members.push_back(i);
        }
    }
    return out;
}

std::string TimeIndex::encode() const {
    std::string out(kMagic, sizeof kMagic);
    // For 2 entries the output is 16 + 2 × 28 = 72 bytes.
    out.reserve(sizeof kMagic + sizeof(std::uint64_t) + entries_.size() * kEntryBytes);
    put<std::uint64_t>(out, entries_.size());
    for (const TimeEntry& e : entries_) {
        put<double>(out, e.retentionTime);
        put<std::int32_t>(out, e.msLevel);
        put<double>(out, e.precursorMz);
        put<std::int64_t>(out, e.precursorRef);
    }
    return out;
}

std::optional<TimeIndex> TimeIndex::decode(const std::string& data, std::size_t count) {
    const std::size_t head = sizeof kMagic + sizeof(std::uint64_t);
    if (data.size() < head || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const char* p = data.data() + sizeof kMagic;
    const std::uint64_t n = take<std::uint64_t>(p);
    // The count must match the expected one, and the bytes after the header must hold exactly n
    // records with nothing left over.
    if (n != count || (data.size() - head) / kEntryBytes != n || (data.size() - head) % kEntryBytes != 0)
        return std::nullopt;
    std::vector<TimeEntry> entries(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TimeEntry& e = entries[i];
        e.retentionTime = take<double>(p);
        e.msLevel = take<std::int32_t>(p);
        e.precursorMz = take<double>(p);
        e.precursorRef = take<std::int64_t>(p);
        // Any reference other than -1 or a spectrum of the file rejects the whole data. A self or
        // later reference passes here, and the constructor ignores it.
        if (e.precursorRef < -1 || e.precursorRef >= static_cast<std::int64_t>(n)) return std::nullopt;
    }
    return TimeIndex(std::move(entries));
}

}  // namespace summary
}  // namespace kavro
