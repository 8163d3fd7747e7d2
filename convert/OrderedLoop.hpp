// Positions of a list read on two threads and written in order: the calling thread and a
// helper from the process's thread budget each take the next position to read, or write
// the next position in order when it has been read, one writer at a time; so reading,
// encoding and writing share both cores whatever their costs. The file is the same with
// or without the helper (no slot, no thread: the caller does everything).
#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "msdata/model/Spectrum.hpp"
#include "msdata/writer/ArrayEncoder.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace convert {

// One position on its way: what reading it gave, until it is written.
struct LoopItem {
    std::string id;                   // its native id, for the references and messages
    msdata::SpectrumPtr spectrum;     // kept: the spectrum (its arrays' values may be dropped)
    msdata::EncodedArrays arrays;     // kept: its arrays, encoded
    std::exception_ptr error;         // reading failed
    std::size_t bytes = 0;            // memory it holds
};

struct LoopSteps {
    // Whether position i exists, asked by the thread (0 the caller, 1 the helper).
    std::function<bool(std::size_t i, int thread)> exists;
    // Reads position i into the item (any failure into its error), on the thread's list.
    std::function<void(std::size_t i, int thread, LoopItem& item, msdata::EncodeScratch& scratch)> read;
    // Writes position i, in order, one call at a time, on either thread.
    std::function<void(std::size_t i, LoopItem& item)> write;
    // Called by the caller between steps (progress; may throw to stop everything).
    std::function<void()> poll;
    // The helper's first work, before it reads or writes (may be empty).
    std::function<void()> helperFirst;
    // Called once the loop stops on a failure, before it waits for the helper: should end
    // the helper's first work early (may be empty).
    std::function<void()> onStop;
    bool helperReads = true;  // false: the helper only writes (what the caller reads)
};

// Runs positions from `first` until `exists` says no more. Throws, in the caller, the
// first failure of a write or of the helper's first work, or what poll throws; the
// helper has stopped by then. A reading failure is written (so thrown) in its turn.
void runOrderedLoop(std::size_t first, const LoopSteps& steps,
                    util::PrefetchBudget& budget = util::PrefetchBudget::process());

}  // namespace convert
}  // namespace kavro
