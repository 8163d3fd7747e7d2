/*
 * Serves each read either straight from the wrapped list or from slots in ahead_, which a helper
 * thread fills through a cursor. All shared state is under mutex_. Both helper and caller claim
 * runs with take() and fill them with readRun(), releasing the lock while a spectrum is read and
 * retaking it to hand the slot over. generation_ rises whenever ahead_ is dropped, so a run in
 * flight throws its result away. The destructor sets stopping_ and joins the helper.
 */
#include "summary/ReadAheadList.hpp"

#include <utility>

#include "summary/ReadingThreads.hpp"

namespace kavro {
namespace summary {

ReadAheadList::ReadAheadList(msdata::SpectrumListPtr list) : list_(std::move(list)) {}

ReadAheadList::~ReadAheadList() { stop(); }

void ReadAheadList::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    helperCv_.notify_all();
    // The helper checks stopping_ after each spectrum it reads, so the join waits for one read at
    // most.
    if (helper_.joinable()) helper_.join();
}

void ReadAheadList::readInto(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData, Ahead& into) {
    try {
        into.spectrum = list.spectrum(index, getBinaryData);
    } catch (...) {
        into.failure = std::current_exception();
    }
}

void ReadAheadList::maybeStart() const {
    // The helper is tried only once inOrder_ reaches kInOrder (4 reads in a row).
    if (helper_.joinable() || never_ || inOrder_ < kInOrder) return;
    never_ = true;  // one try: a list that cannot have a helper now will not have one later
    if (!list_->worthReadingAhead()) return;
    try {
        // The size and file positions are copied under the lock, so take() and mayTake() never ask
        // the list for them.
        size_ = list_->size();
        positions_.resize(size_);
        for (std::size_t k = 0; k < size_; ++k) positions_[k] = list_->spectrumIdentity(k).sourceFilePosition;
        helperList_ = list_->cursor();
        // There is no cursor, and never_ is already set, so this is never tried again.
        if (!helperList_) return;
        helper_ = std::thread(&ReadAheadList::run, this);
    } catch (const std::exception&) {
        // No memory or no thread: the caller reads alone.
        helperList_.reset();
    }
}

void ReadAheadList::run() const {
    std::unique_lock<std::mutex> lock(mutex_);
    // No room for a slot ends the helper (nothing it claimed is left unread: the caller
    // reads a position without a slot itself).
    try {
        // mutex_ is held from here on; the waits inside help() release it.
        help(lock);
    } catch (const std::exception&) {
    }
}

bool ReadAheadList::mayTake() const {
    if (claimed_ >= size_) return false;
    // For example, with next_ = 10, claimed_ 11 is always allowed. At claimed_ 12, positions
    // 4,500,000 and 5,000,000 differ by less than 1,048,576 and are allowed; an unknown (-1)
    // position stops it.
    if (claimed_ < next_ + 2) return true;
    const std::int64_t at = positions_[claimed_], from = positions_[next_];
    return at >= 0 && from >= 0 && at - from < kAheadBytes;
}

std::size_t ReadAheadList::take() const {
    const std::size_t from = claimed_;
    std::size_t to = from + 1;
    const std::int64_t start = positions_[from];
    // A run grows while positions are known, lie within kRunBytes of its start, and stay under
    // kMaxRun. Starting at 1000 with spectra at 21000, 41000, 61000 and 81000, the run covers
    // four, because 80000 ≥ 65536. An unknown start gives a run of one.
    if (start >= 0)
        while (to < size_ && to - from < kMaxRun && positions_[to] >= 0 && positions_[to] - start < kRunBytes) ++to;
    try {
        // Each insert adds a slot that is not done yet, which marks it as being read. If an insert
        // throws, claimed_ stays unchanged.
        for (std::size_t k = from; k < to; ++k) ahead_[k];
    } catch (...) {
        // No slot is left that nobody reads.
        ahead_.erase(ahead_.lower_bound(from), ahead_.end());
        throw;
    }
    claimed_ = to;
    return to;
}

void ReadAheadList::readRun(const msdata::SpectrumList& list, std::size_t from, std::size_t to, bool getBinaryData,
                            std::unique_lock<std::mutex>& lock) const {
    // The generation is kept so a drop made while the lock was released can be detected.
    const std::size_t generation = generation_;
    for (std::size_t k = from; k < to; ++k) {
        lock.unlock();
        Ahead got;
        readInto(list, k, getBinaryData, got);
        got.done = true;
        lock.lock();
        // Leftover positions are simply not filled; whoever dropped ahead_ has reset claimed_.
        if (generation != generation_ || stopping_) return;  // dropped meanwhile, or closing
        ahead_[k] = std::move(got);
        if (waitFor_ == k) callerCv_.notify_one();
    }
}

bool ReadAheadList::helperMayTake() const {
    // coreLeft() counts readers across the whole process, not just this list.
    return allowed_ && inOrder_ >= kInOrder && mayTake() && ReadingThreads::coreLeft();
}

void ReadAheadList::wakeHelper() const {
    if (helperWaits_ && helperMayTake()) helperCv_.notify_one();
}

void ReadAheadList::help(std::unique_lock<std::mutex>& lock) const {
    for (;;) {
        helperWaits_ = true;
        helperCv_.wait(lock, [this] { return stopping_ || helperMayTake(); });
        helperWaits_ = false;
        if (stopping_) return;
        const std::size_t from = claimed_;
        const std::size_t to = take();
        // The helper counts as a reader only while it reads a run.
        const ReadingThreads::Scope reading;
        readRun(*helperList_, from, to, binary_, lock);
    }
}

bool ReadAheadList::readingAhead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return helper_.joinable();
}

void ReadAheadList::allow(bool allowed) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (allowed_ == allowed) return;
        allowed_ = allowed;
        if (!allowed) {
            // What was read ahead, and what is being read, is read again when asked.
            ++generation_;
            ahead_.clear();
            claimed_ = next_;
            callerCv_.notify_all();
        } else {
            wakeHelper();
        }
    }
}

msdata::SpectrumPtr ReadAheadList::spectrum(std::size_t index, bool getBinaryData) const {
    const ReadingThreads::Scope reading;
    std::unique_lock<std::mutex> lock(mutex_);
    const bool inOrder = index == next_ && getBinaryData == binary_;
    // inOrder_ restarts at 1 on any out-of-order read and rises to kInOrder at most.
    inOrder_ = !inOrder ? 1 : inOrder_ < kInOrder ? inOrder_ + 1 : kInOrder;
    if (!inOrder || !helper_.joinable()) {
        // generation_ rises so that runs in flight discard what they read.
        if (!inOrder && !ahead_.empty()) {
            ++generation_;
            ahead_.clear();
        }
        next_ = index + 1;
        binary_ = getBinaryData;
        claimed_ = next_;
        maybeStart();
        wakeHelper();
        lock.unlock();
        // The read is made without the lock, so the helper can keep going meanwhile.
        return list_->spectrum(index, getBinaryData);
    }
    for (;;) {
        auto it = ahead_.find(index);
        // No slot means nobody claimed this index, for example when a slot insert failed. Raising
        // claimed_ keeps the helper from reading it again.
        if (it == ahead_.end()) {
            // Nobody has it: the caller reads it, and the helper goes on after it.
            next_ = index + 1;
            if (claimed_ < next_) claimed_ = next_;
            wakeHelper();
            lock.unlock();
            return list_->spectrum(index, getBinaryData);
        }
        if (it->second.done) {
            Ahead got = std::move(it->second);
            ahead_.erase(it);
            next_ = index + 1;
            wakeHelper();
            lock.unlock();
            // A failed read raises its exception here, at the read that asked for it.
            if (got.failure) std::rethrow_exception(got.failure);
            return got.spectrum;
        }
        // The helper is reading it: read the next run meanwhile, when there is room.
        if (allowed_ && mayTake()) {
            const std::size_t from = claimed_;
            const std::size_t to = take();
            readRun(*list_, from, to, getBinaryData, lock);
            continue;
        }
        waitFor_ = index;
        // This wakes when readRun fills this slot or allow(false) drops it. The loop then looks
        // again, and a dropped slot is read by the caller itself.
        callerCv_.wait(lock);
        waitFor_ = kNone;
    }
}

}  // namespace summary
}  // namespace kavro
