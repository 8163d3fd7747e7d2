// What a file's spectrum headers say of time and of fragmentation, gathered once: per
// spectrum its retention time, MS level, precursor m/z and precursor spectrum. It answers
// the spectrum nearest a time, the spectra between two times, the precursor spectrum of a
// fragment spectrum, the fragment spectra of a survey spectrum, and the groups of a survey
// spectrum with the fragment spectra below it. Times need not be sorted in the file.
//
// Rules:
// - A spectrum without a time (NaN) is never found by time.
// - nearest(): the least |time - seconds|; between two equally near, the earlier time;
//   between equal times, the lower index.
// - The precursor of a spectrum: the spectrum its precursor reference names, when that is
//   an earlier spectrum of the file; else, for MS level n >= 2, the nearest earlier
//   spectrum of level n - 1; else none (MS1, unknown level 0, nothing earlier). A
//   reference to itself or to a later spectrum is ignored, so the links form trees.
// - A group: a spectrum without a precursor (usually an MS1; an orphan fragment spectrum
//   heads a group of its own) and every spectrum below it (MS2s, their MS3s ...), in file
//   order. Each spectrum belongs to exactly one group.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavro {
namespace summary {

// One spectrum as the index holds it.
struct TimeEntry {
    double retentionTime = 0;     // seconds; NaN when unknown
    int msLevel = 0;              // 0 when unknown
    double precursorMz = 0;       // of the first selected ion; NaN when none
    std::int64_t precursorRef = -1;  // the spectrum the precursor reference names; -1 none
};

// A survey spectrum and the spectra below it.
struct SpectrumGroup {
    std::size_t head = 0;               // the spectrum without a precursor
    std::vector<std::size_t> members;   // every spectrum below it, in file order
};

class TimeIndex {
public:
    // entries[i] is spectrum i.
    explicit TimeIndex(std::vector<TimeEntry> entries);

    std::size_t size() const { return entries_.size(); }
    const TimeEntry& entry(std::size_t index) const { return entries_.at(index); }

    // The spectrum nearest `seconds`, of MS level msLevel (0: any level); none when no
    // such spectrum has a time, or seconds is NaN.
    std::optional<std::size_t> nearest(double seconds, int msLevel = 0) const;
    // The spectra of level msLevel (0: any) whose time t has from <= t <= to, in file order.
    std::vector<std::size_t> between(double from, double to, int msLevel = 0) const;
    // The precursor spectrum of spectrum index (see the rules above); std::out_of_range
    // beyond the index.
    std::optional<std::size_t> precursorOf(std::size_t index) const;
    // The spectra whose precursor is spectrum index, in file order.
    std::vector<std::size_t> fragmentsOf(std::size_t index) const;
    // Every group, in the file order of their heads.
    std::vector<SpectrumGroup> groups() const;

    // Plain data for keeping beside a saved gzip index; decode() gives none for data that
    // are not such, or hold other than `count` spectra.
    std::string encode() const;
    static std::optional<TimeIndex> decode(const std::string& data, std::size_t count);

private:
    std::vector<TimeEntry> entries_;
    std::vector<std::int64_t> parent_;          // precursorOf, -1 none
    std::vector<std::size_t> childStart_;       // fragments of i: children_[childStart_[i] .. childStart_[i+1])
    std::vector<std::size_t> children_;
    std::vector<std::uint32_t> byTime_;         // spectra with a time, by (time, index)
};

}  // namespace summary
}  // namespace kavro
