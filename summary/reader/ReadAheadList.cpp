#include "summary/reader/ReadAheadList.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kavro {
namespace summary {

ReadAheadList::ReadAheadList(msdata::SpectrumListPtr list, util::PrefetchBudget& budget)
    : ForwardingSpectrumList(std::move(list)), budget_(budget) {}

ReadAheadList::~ReadAheadList() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (helper_.joinable()) helper_.join();
}

void ReadAheadList::readInto(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData, Ahead& into) {
    try {
        into.spectrum = list.spectrum(index, getBinaryData);
    } catch (...) {
        into.failure = std::current_exception();
    }
}

bool ReadAheadList::mayHelp() const {
    if (asked_) return helperList_ != nullptr;
    asked_ = true;  // one try: a list that cannot have a helper now will not have one later
    if (!forwardedTo()->worthReadingAhead()) return false;
    try {
        size_ = forwardedTo()->size();
        positions_.resize(size_);
        for (std::size_t k = 0; k < size_; ++k) positions_[k] = forwardedTo()->spectrumIdentity(k).sourceFilePosition;
        helperList_ = forwardedTo()->cursor();
    } catch (const std::exception&) {
        // No memory, or a list that fails: the caller reads alone.
        helperList_.reset();
    }
    return helperList_ != nullptr;
}

void ReadAheadList::wakeOrStartHelper() const {
    if (running_) {
        if (helperMayTake()) changed_.notify_all();
        return;
    }
    if (inOrder_ < kInOrder || !mayHelp() || !mayTake()) return;
    util::PrefetchBudget::Slot slot(budget_);
    if (!slot) return;
    // The last helper has ended (running_ is false): it touches nothing here any more.
    if (helper_.joinable()) helper_.join();
    running_ = true;
    try {
        helper_ = std::thread(&ReadAheadList::run, this, std::move(slot));
    } catch (const std::system_error&) {
        running_ = false;
    }
}

void ReadAheadList::run(util::PrefetchBudget::Slot) const {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto mayGoOn = [this] { return stopping_ || helperMayTake(); };
    // No memory for an entry of ahead_ ends the helper (nothing it claimed is left unread:
    // the caller reads a position without an entry itself).
    try {
        for (;;) {
            if (!changed_.wait_for(lock, util::PrefetchBudget::kIdle, mayGoOn) || stopping_) break;
            const std::size_t from = claimed_;
            const std::size_t to = take();
            readRun(*helperList_, from, to, binary_, lock);
        }
    } catch (const std::exception&) {
    }
    running_ = false;
}

bool ReadAheadList::mayTake() const {
    if (claimed_ >= size_) return false;
    if (claimed_ < next_ + 2) return true;
    const std::int64_t at = positions_[claimed_], from = positions_[next_];
    return at >= 0 && from >= 0 && at - from < kAheadBytes;
}

bool ReadAheadList::helperMayTake() const { return inOrder_ >= kInOrder && mayTake(); }

std::size_t ReadAheadList::take() const {
    const std::size_t from = claimed_;
    std::size_t to = from + 1;
    const std::int64_t start = positions_[from];
    if (start >= 0)
        while (to < size_ && to - from < kMaxRun && positions_[to] >= 0 && positions_[to] - start < kRunBytes) ++to;
    try {
        for (std::size_t k = from; k < to; ++k) ahead_[k];
    } catch (...) {
        // No entry is left that nobody reads.
        ahead_.erase(ahead_.lower_bound(from), ahead_.end());
        throw;
    }
    claimed_ = to;
    return to;
}

void ReadAheadList::readRun(const msdata::SpectrumList& list, std::size_t from, std::size_t to, bool getBinaryData,
                            std::unique_lock<std::mutex>& lock) const {
    const std::size_t generation = generation_;
    for (std::size_t k = from; k < to; ++k) {
        lock.unlock();
        Ahead got;
        readInto(list, k, getBinaryData, got);
        got.done = true;
        lock.lock();
        if (generation != generation_ || stopping_) return;  // dropped meanwhile, or closing
        ahead_[k] = std::move(got);
        changed_.notify_all();
    }
}

bool ReadAheadList::readingAhead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return helper_.joinable();
}

msdata::SpectrumPtr ReadAheadList::spectrum(std::size_t index, bool getBinaryData) const {
    const util::PrefetchBudget::Reader reading(budget_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (index != next_ || getBinaryData != binary_) {
        // What was read ahead, and what is being read, is read again when asked.
        if (!ahead_.empty()) {
            ++generation_;
            ahead_.clear();
        }
        binary_ = getBinaryData;
        inOrder_ = 0;
        claimed_ = index + 1;
    }
    inOrder_ = std::min(inOrder_ + 1, kInOrder);
    next_ = index + 1;
    claimed_ = std::max(claimed_, next_);
    wakeOrStartHelper();
    for (;;) {
        auto it = ahead_.find(index);
        if (it == ahead_.end()) {
            // Nobody has it: the caller reads it, and the helper goes on after it.
            lock.unlock();
            return forwardedTo()->spectrum(index, getBinaryData);
        }
        if (it->second.done) {
            Ahead got = std::move(it->second);
            ahead_.erase(it);
            lock.unlock();
            if (got.failure) std::rethrow_exception(got.failure);
            return got.spectrum;
        }
        // The helper is reading it: read the next run meanwhile, when there is room.
        if (mayTake()) {
            const std::size_t from = claimed_;
            const std::size_t to = take();
            readRun(*forwardedTo(), from, to, getBinaryData, lock);
            continue;
        }
        changed_.wait(lock);
    }
}

}  // namespace summary
}  // namespace kavro
