// The lists a file's spectra are read through from several threads at once: the
// document's own list, and cursors of it (SpectrumList::cursor()) for the threads that
// find it busy. Each list is lent to one thread at a time; cursors are made as threads
// need them and kept for the next, so there are never more than threads that read at
// once. A list that has no cursors is read by one thread at a time.
#pragma once
#include <mutex>
#include <vector>

#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace summary {

class SpectrumCursors {
public:
    // list: the document's own; null for a document without spectra.
    explicit SpectrumCursors(msdata::SpectrumListPtr list);

    SpectrumCursors(const SpectrumCursors&) = delete;
    SpectrumCursors& operator=(const SpectrumCursors&) = delete;

    // A list lent to one thread, given back when the lease ends. A thread holds one lease
    // at a time.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        // The list; null for a document without spectra.
        const msdata::SpectrumList* get() const { return list_.get(); }

    private:
        friend class SpectrumCursors;
        Lease(SpectrumCursors* owner, msdata::SpectrumListPtr list, bool own);

        SpectrumCursors* owner_;
        msdata::SpectrumListPtr list_;
        bool own_;  // the document's own list: its lock is held
    };

    // A list to read spectra with: the document's own when it is free, else an idle
    // cursor, else a new one; when the list has none, the document's own, waiting for it.
    Lease any();
    // The document's own list, waiting while another thread reads it: for whatever
    // reads its stream or its index other than through a lease of any() (the
    // chromatograms, the document's other parts).
    Lease own();

private:
    void giveBack(msdata::SpectrumListPtr list, bool own);

    const msdata::SpectrumListPtr own_;
    std::mutex ownLock_;   // held by the lease of the document's own list
    std::mutex idleLock_;  // guards what follows
    std::vector<msdata::SpectrumListPtr> idle_;
    bool noCursors_ = false;  // the list said it has none
};

}  // namespace summary
}  // namespace kavro
