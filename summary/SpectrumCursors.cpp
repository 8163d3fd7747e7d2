/*
 * Lends spectrum lists to reading threads. any() tries the document's own list without waiting,
 * then an idle cursor, then a new one, and only then waits for the own list; own() always waits. A
 * Lease's destructor hands its list back through giveBack, which unlocks ownLock_ for the own list
 * or keeps a cursor in idle_ for the next any().
 */
#include "summary/SpectrumCursors.hpp"

#include <exception>
#include <utility>

namespace kavro {
namespace summary {

SpectrumCursors::SpectrumCursors(msdata::SpectrumListPtr list) : own_(std::move(list)) {}

SpectrumCursors::Lease::Lease(SpectrumCursors* owner, msdata::SpectrumListPtr list, bool own)
    : owner_(owner), list_(std::move(list)), own_(own) {}

SpectrumCursors::Lease::Lease(Lease&& other) noexcept
    : owner_(other.owner_), list_(std::move(other.list_)), own_(other.own_) {
    // A moved-from lease has no owner, so its destructor gives nothing back and each list returns
    // only once.
    other.owner_ = nullptr;
}

SpectrumCursors::Lease::~Lease() {
    if (owner_) owner_->giveBack(std::move(list_), own_);
}

SpectrumCursors::Lease SpectrumCursors::any() {
    if (!own_) return Lease(this, nullptr, false);
    // try_lock rather than lock: a busy own list sends the thread to a cursor instead of making it
    // wait.
    if (ownLock_.try_lock()) return Lease(this, own_, true);
    {
        std::lock_guard<std::mutex> lock(idleLock_);
        if (!idle_.empty()) {
            msdata::SpectrumListPtr list = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(list), false);
        }
    }
    bool none;
    {
        std::lock_guard<std::mutex> lock(idleLock_);
        none = noCursors_;
    }
    if (!none) {
        msdata::SpectrumListPtr made;
        try {
            made = own_->cursor();
            // A null cursor means the list has none; an exception leaves none false, so a later
            // any() asks again.
            none = !made;
        } catch (const std::exception&) {
            // Memory, or an index that fails to build: the document's own list says which.
        }
        if (made) return Lease(this, std::move(made), false);
        if (none) {
            std::lock_guard<std::mutex> lock(idleLock_);
            noCursors_ = true;
        }
    }
    return own();
}

SpectrumCursors::Lease SpectrumCursors::own() {
    if (!own_) return Lease(this, nullptr, false);
    ownLock_.lock();
    return Lease(this, own_, true);
}

void SpectrumCursors::giveBack(msdata::SpectrumListPtr list, bool own) {
    if (own) {
        ownLock_.unlock();
        return;
    }
    if (!list) return;
    std::lock_guard<std::mutex> lock(idleLock_);
    try {
        idle_.push_back(std::move(list));
    } catch (const std::exception&) {
        // No room to keep it: the next thread makes another.
    }
}

}  // namespace summary
}  // namespace kavro
