// A time index taken from a saved gzip index (MsFileReader::timeIndex) is a hint from an
// earlier open, which may be stale or crafted with every checksum made right. Each answer
// drawn from it is given only once the headers of the spectra it rests on say the same:
// the spectra it names, and those around them in file order that could have been the
// answer had the index not misplaced them (the spectra between the neighbours of the
// same MS level, in a file whose times run in order). This class keeps which entries the
// file has confirmed; the spans an answer rests on are worked out here too.
//
// What no answer names can still be misplaced by a saved index unseen, when it lies far
// from every answer in file order (a file whose times do not run in order).
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "summary/time/TimeIndex.hpp"

namespace kavro {
namespace summary {

class SavedTimes {
public:
    // Spectra first..last (inclusive) in file order.
    struct Span {
        std::size_t first = 0;
        std::size_t last = 0;
    };

    explicit SavedTimes(std::size_t n);
    SavedTimes(const SavedTimes&) = delete;
    SavedTimes& operator=(const SavedTimes&) = delete;

    // Safe from any thread.
    bool confirmed(std::size_t k) const { return k < n_ && flags_[k].load(std::memory_order_acquire); }
    void mark(std::size_t k);
    // Every entry is confirmed: the index is the file's.
    bool all() const { return left_.load(std::memory_order_acquire) == 0; }

    // The spans an answer of `index` rests on (index.size() > 0):
    // spectrum i of level msLevel (0: any) and the spectra to its neighbours of that level
    // (the start or the end of the file where it has none);
    static Span around(const TimeIndex& index, std::size_t i, int msLevel);
    // spectra of level msLevel in file order (none: the neighbours of the spectra nearest
    // from and to, or every spectrum when the level has none with a time);
    static std::vector<Span> between(const TimeIndex& index, const std::vector<std::size_t>& found, double from,
                                     double to, int msLevel);
    // the precursor p of spectrum i: every spectrum from p to i (from the start when i, of
    // level 2 or more, has none; i alone when it is of level 1 or unknown);
    static Span precursor(const TimeIndex& index, std::size_t i, std::optional<std::size_t> p);
    // the fragments of spectrum i: from i to its last fragment or to the next spectrum of
    // its level or below, whichever is later (the end of the file when there is none).
    static Span fragments(const TimeIndex& index, std::size_t i, const std::vector<std::size_t>& found);

private:
    std::unique_ptr<std::atomic<bool>[]> flags_;
    std::size_t n_;
    std::atomic<std::size_t> left_;
};

}  // namespace summary
}  // namespace kavro
