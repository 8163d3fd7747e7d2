/*
 * Lends the document's own list, wrapped to read ahead, and cursors made from it, one thread per
 * list at a time. any() and own() mark a slot busy under lock_ and return a Lease. The lease's
 * destructor calls giveBack(), which records where the list now stands and wakes threads waiting
 * on freed_; any() uses that position to pick a list.
 */
#include "summary/reader/SpectrumCursors.hpp"

#include <exception>
#include <utility>


namespace kavro {
namespace summary {

struct SpectrumCursors::Slot {
    msdata::SpectrumListPtr list;
    bool busy = false;
    bool counted = false;  // its lease counts as a reader of the budget
    std::size_t next = 0;  // the position after the last one read through it
};

SpectrumCursors::SpectrumCursors(msdata::SpectrumListPtr list, util::PrefetchBudget& budget)
    : budget_(budget), own_(list ? std::make_shared<ReadAheadList>(std::move(list), budget) : nullptr) {
    // Without a list, slots_ stays empty, and every lease holds no slot.
    if (!own_) return;
    slots_.push_back(std::make_unique<Slot>());
    slots_.front()->list = own_;
}

SpectrumCursors::~SpectrumCursors() = default;

std::size_t SpectrumCursors::size() {
    // call_once runs the lambda again after it throws, so a failed size() is asked once more
    // later.
    std::call_once(sizeOnce_, [this] {
        const Lease list = own();
        size_ = list.get() ? list.get()->size() : 0;
    });
    return size_;
}

SpectrumCursors::Lease::Lease(SpectrumCursors* owner, Slot* slot, std::size_t next)
    : owner_(owner), slot_(slot), next_(next) {}

SpectrumCursors::Lease::Lease(Lease&& other) noexcept
    : owner_(other.owner_), slot_(other.slot_), next_(other.next_) {
    other.slot_ = nullptr;
}

SpectrumCursors::Lease::~Lease() {
    if (slot_) owner_->giveBack(slot_, next_);
}

const msdata::SpectrumList* SpectrumCursors::Lease::get() const {
    return slot_ ? slot_->list.get() : nullptr;
}

SpectrumCursors::Lease SpectrumCursors::any(std::size_t index) {
    const std::size_t next = index + 1;
    std::unique_lock<std::mutex> lock(lock_);
    if (slots_.empty()) return Lease(this, nullptr, 0);
    // The free list standing at the index or nearest before it; else any free one.
    Slot* best = nullptr;
    for (const std::unique_ptr<Slot>& s : slots_) {
        if (s->busy) continue;
        const bool before = s->next <= index;
        const bool bestBefore = best && best->next <= index;
        // Example: free slots standing at 5, 9 and 12, index 10: 5 and 9 stand before it, and 9,
        // the nearest, wins. With none before, the first free slot found is kept.
        if (!best || (before && (!bestBefore || s->next > best->next))) best = s.get();
    }
    if (best) {
        lend(best);
        return Lease(this, best, next);
    }
    if (!noCursors_) {
        // The cursor is made without lock_, so other threads can lend and give back meanwhile.
        lock.unlock();
        auto slot = std::make_unique<Slot>();
        bool none = false;
        try {
            slot->list = own_->cursor();
            none = !slot->list;
        } catch (const std::exception&) {
            // Memory, or an index that fails to build: the document's own list says which.
        }
        lock.lock();
        if (slot->list) {
            Slot* made = slot.get();
            slots_.push_back(std::move(slot));
            lend(made);
            return Lease(this, made, next);
        }
        // Only a cursor() that returns null stops later tries; one that throws is tried again by
        // the next any() that finds no free list.
        if (none) noCursors_ = true;
    }
    // With no cursor to be had, waits for the document's own list.
    freed_.wait(lock, [this] { return !slots_.front()->busy; });
    Slot* own = slots_.front().get();
    lend(own);
    return Lease(this, own, next);
}

SpectrumCursors::Lease SpectrumCursors::own() {
    std::unique_lock<std::mutex> lock(lock_);
    if (slots_.empty()) return Lease(this, nullptr, 0);
    freed_.wait(lock, [this] { return !slots_.front()->busy; });
    Slot* own = slots_.front().get();
    lend(own, true);
    // Passing own->next leaves the slot's recorded position as it was.
    return Lease(this, own, own->next);
}

void SpectrumCursors::lend(Slot* slot, bool counted) {
    slot->busy = true;
    // The document's own list counts the readers of its spectra itself.
    slot->counted = counted || slot != slots_.front().get();
    if (slot->counted) budget_.arrive();
}

void SpectrumCursors::giveBack(Slot* slot, std::size_t next) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        slot->busy = false;
        slot->next = next;
        if (slot->counted) budget_.leave();
    }
    // Waiters are woken after the lock is released.
    freed_.notify_all();
}

}  // namespace summary
}  // namespace kavro
