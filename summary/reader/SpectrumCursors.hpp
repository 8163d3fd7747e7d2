// The lists a file's spectra are read through from several threads at once: the
// document's own list, and cursors of it (SpectrumList::cursor()) for threads that find
// no list free. Each list is lent to one thread at a time; cursors are made as threads
// need them and kept for the next, so there are never more than threads that read at
// once. A read is lent the free list that last read just before its spectrum, so that a
// thread reading in order keeps its list, and its stream goes on from where it stands
// (for a gzip file, without a seek that inflates again). A list that has no cursors is
// read by one thread at a time. The document's own list reads ahead (ReadAheadList) when
// the budget of helper threads allows (util::PrefetchBudget, the process's by default);
// every thread that holds a lease counts there as a reader (a lease of any() on the
// document's own list through that list's reads), so that threads reading on every core
// leave no core to a helper.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "msdata/model/SpectrumList.hpp"
#include "summary/reader/ReadAheadList.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace summary {

class SpectrumCursors {
public:
    // list: the document's own; null for a document without spectra.
    explicit SpectrumCursors(msdata::SpectrumListPtr list,
                             util::PrefetchBudget& budget = util::PrefetchBudget::process());
    ~SpectrumCursors();

    SpectrumCursors(const SpectrumCursors&) = delete;
    SpectrumCursors& operator=(const SpectrumCursors&) = delete;

    struct Slot;

    // A list lent to one thread, given back when the lease ends. A thread holds one lease
    // at a time.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        // The list; null for a document without spectra.
        const msdata::SpectrumList* get() const;

    private:
        friend class SpectrumCursors;
        Lease(SpectrumCursors* owner, Slot* slot, std::size_t next);

        SpectrumCursors* owner_;
        Slot* slot_;        // null without spectra
        std::size_t next_;  // where the list stands once this read is done
    };

    // A list to read spectrum `index` with: the free one that stands nearest before it,
    // else a new cursor; when the list has none, the document's own, waiting for it.
    Lease any(std::size_t index);
    // The document's own list, waiting while another thread reads it: for whatever
    // reads its stream other than through a lease of any() (the chromatograms, the
    // lookups that read through the document).
    Lease own();
    // The number of spectra, as the document's own list first gave it (asked once, with
    // a lease of own(); asked again after a failure, which it raises).
    std::size_t size();

private:
    // Marks slot lent, counting its lease as a reader when `counted` or when it is a
    // cursor; under lock_.
    void lend(Slot* slot, bool counted = false);
    void giveBack(Slot* slot, std::size_t next);

    util::PrefetchBudget& budget_;
    const std::shared_ptr<ReadAheadList> own_;  // the document's own list, reading ahead
    std::once_flag sizeOnce_;
    std::size_t size_ = 0;
    std::mutex lock_;  // guards the slots' state and what follows
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Slot>> slots_;  // the document's own list first, then the cursors
    bool noCursors_ = false;  // the list said it has none
};

}  // namespace summary
}  // namespace kavro
