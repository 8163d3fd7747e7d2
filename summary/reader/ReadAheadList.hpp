// A spectrum list that, while its spectra are read in order, reads the next ones on a
// helper thread through a cursor of the list (SpectrumList::cursor()), so that two cores
// parse and decode at once: the caller, waiting for a spectrum the helper is reading,
// reads the next run meanwhile. Every read gives what the list gives, the spectrum or
// the failure, at the read that asks for it.
//
// Spectra are taken in runs of consecutive ones, about kRunBytes of the file each (one
// at least, kMaxRun at most), so that small spectra do not cost a hand-over each; runs
// are taken while they start less than kAheadBytes past the caller's next spectrum (or
// fewer than two spectra past it). After kInOrder reads in a row of the next spectrum
// with the same getBinaryData, a read starts the helper (a util::PrefetchBudget::Helper
// of a budget, the process's by default) when the budget gives a slot; the helper waits
// while no run may be taken, and ends, giving the slot back, when none could be for
// PrefetchBudget::kIdle. A caller that reads each spectrum's header and then its arrays
// (spectrum(i, false), spectrum(i, true), then i + 1) reads in order too: once it has
// asked for the arrays of the header it read last, each spectrum is read ahead both ways,
// header first, as the caller would read it, and each read is served its own reading.
// Any other read drops what was read ahead and is served by the list. The caller counts as a reader of the budget while it reads, so that files read
// side by side on every core read alone. The helper never starts for a list without cursors, or one not worth reading
// ahead (SpectrumList::worthReadingAhead(): gzip data, which each stream would inflate
// whole, and formats whose spectra are mostly small allocations or reads of other
// spectra). Like the list, this one is read by one thread at a time; its cursors are the
// list's own, and every other question goes to the list (ForwardingSpectrumList).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "msdata/model/ForwardingSpectrumList.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace summary {

class ReadAheadList : public msdata::ForwardingSpectrumList {
public:
    static constexpr std::size_t kInOrder = 4;                 // reads in order before the helper starts
    static constexpr std::int64_t kRunBytes = 65536;           // of the file, per run taken
    static constexpr std::size_t kMaxRun = 64;                 // spectra per run at most
    static constexpr std::int64_t kAheadBytes = 1048576;       // how far past the caller runs start

    // list: not null.
    explicit ReadAheadList(msdata::SpectrumListPtr list,
                           util::PrefetchBudget& budget = util::PrefetchBudget::process());
    // Stops the helper.
    ~ReadAheadList() override;
    ReadAheadList(const ReadAheadList&) = delete;
    ReadAheadList& operator=(const ReadAheadList&) = delete;

    msdata::SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

    // Whether a helper has been started.
    bool readingAhead() const;

private:
    // What a read of the list gave: the spectrum or the failure.
    struct Reading {
        msdata::SpectrumPtr spectrum;
        std::exception_ptr failure;

        // The spectrum, or the failure raised.
        msdata::SpectrumPtr give() const;
    };

    // A spectrum read ahead, or being read.
    struct Ahead {
        bool done = false;
        Reading got;     // with getBinaryData as binary_
        Reading header;  // read without the arrays first, when in pairs
    };

    // Reads index through `list`, keeping a failure instead of raising it.
    static Reading read(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData);
    // Gives the reading the caller asks for of a spectrum read ahead (in pairs, a header
    // read keeps the reading with the arrays for the next read); with mutex_ held by
    // lock, released then.
    msdata::SpectrumPtr give(Ahead got, bool getBinaryData, std::unique_lock<std::mutex>& lock) const;

    // Whether the list may have a helper: asks it, the first time, for what a helper
    // needs (size, positions, a cursor); under mutex_.
    bool mayHelp() const;
    // Wakes the helper when it waits and may take a run; else, with no helper, starts one
    // when it may and the budget gives a slot; under mutex_.
    void wakeOrStartHelper() const;
    // Whether a run may start at claimed_; under mutex_.
    bool mayTake() const;
    // Whether the helper may take a run; under mutex_.
    bool helperMayTake() const;
    // Takes the run at claimed_, with an entry of ahead_ for each of its spectra; under mutex_.
    // Returns its end.
    std::size_t take() const;
    // Reads [from, to) through `list` into their entries, each handed over when read, unless
    // what was read ahead is dropped meanwhile; with mutex_ held by lock, released while
    // reading.
    void readRun(const msdata::SpectrumList& list, std::size_t from, std::size_t to, bool getBinaryData, bool pairs,
                 std::unique_lock<std::mutex>& lock) const;
    // The helper's step: takes and reads a run; false when the list goes. No memory for
    // an entry of ahead_ ends the helper (nothing it claimed is left unread: the caller
    // reads a position without an entry itself).
    bool helperStep(std::unique_lock<std::mutex>& lock) const;

    util::PrefetchBudget& budget_;
    mutable std::mutex mutex_;  // guards what follows
    mutable std::condition_variable changed_;  // a spectrum was read ahead, a run may be taken, or the list goes
    mutable bool asked_ = false;         // mayHelp() has asked the list
    mutable std::size_t size_ = 0;       // the list's, taken then
    mutable std::vector<std::int64_t> positions_;  // the spectra's in the file, taken then (-1: unknown)
    mutable msdata::SpectrumListPtr helperList_;   // the helper's cursor; null: no helper ever
    mutable std::size_t next_ = 0;       // the position an in-order read asks for next
    mutable bool binary_ = false;        // ... and its getBinaryData
    mutable bool pairs_ = false;         // the caller reads each header, then its arrays (binary_ is true)
    mutable std::optional<Reading> kept_;  // in pairs: the arrays' reading of the header given last
    mutable std::size_t inOrder_ = 0;    // reads in order so far
    mutable std::size_t claimed_ = 0;    // positions below this one (from next_ on) are read or being read
    mutable std::size_t generation_ = 0; // counts the times what was read ahead was dropped
    mutable std::map<std::size_t, Ahead> ahead_;  // from the caller's read on
    mutable bool stopping_ = false;      // the list goes
    // Takes and reads runs while it may. Declared last: joined first.
    mutable util::PrefetchBudget::Helper helper_;
};

}  // namespace summary
}  // namespace kavro
