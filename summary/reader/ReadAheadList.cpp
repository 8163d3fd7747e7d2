#include "summary/reader/ReadAheadList.hpp"

#include <algorithm>
#include <utility>

namespace kavro {
namespace summary {

ReadAheadList::ReadAheadList(msdata::SpectrumListPtr list, util::PrefetchBudget& budget)
    : ForwardingSpectrumList(std::move(list)),
      budget_(budget),
      helper_(budget, mutex_, changed_, changed_, [this] { return stopping_ || helperMayTake(); },
              [this](std::unique_lock<std::mutex>& lock) { return helperStep(lock); }) {}

ReadAheadList::~ReadAheadList() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

ReadAheadList::Reading ReadAheadList::read(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData) {
    Reading r;
    try {
        r.spectrum = list.spectrum(index, getBinaryData);
    } catch (...) {
        r.failure = std::current_exception();
    }
    return r;
}

msdata::SpectrumPtr ReadAheadList::Reading::give() const {
    if (failure) std::rethrow_exception(failure);
    return spectrum;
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
    if (helper_.running()) {
        if (helperMayTake()) changed_.notify_all();
        return;
    }
    if (inOrder_ < kInOrder || !mayHelp() || !mayTake()) return;
    helper_.start();
}

bool ReadAheadList::helperStep(std::unique_lock<std::mutex>& lock) const {
    if (stopping_) return false;
    const std::size_t from = claimed_;
    const std::size_t to = take();
    readRun(*helperList_, from, to, binary_, pairs_, lock);
    return true;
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
                            bool pairs, std::unique_lock<std::mutex>& lock) const {
    const std::size_t generation = generation_;
    for (std::size_t k = from; k < to; ++k) {
        lock.unlock();
        Ahead got;
        if (pairs) got.header = read(list, k, false);
        got.got = read(list, k, getBinaryData);
        got.done = true;
        lock.lock();
        if (generation != generation_ || stopping_) return;  // dropped meanwhile, or closing
        ahead_[k] = std::move(got);
        changed_.notify_all();
    }
}

bool ReadAheadList::readingAhead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return helper_.started();
}

msdata::SpectrumPtr ReadAheadList::give(Ahead got, bool getBinaryData, std::unique_lock<std::mutex>& lock) const {
    if (pairs_ && !getBinaryData) {
        kept_ = std::move(got.got);
        lock.unlock();
        return got.header.give();
    }
    lock.unlock();
    return got.got.give();
}

msdata::SpectrumPtr ReadAheadList::spectrum(std::size_t index, bool getBinaryData) const {
    const util::PrefetchBudget::Reader reading(budget_);
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Reading> kept = std::move(kept_);
    kept_.reset();
    if (pairs_ && getBinaryData && index + 1 == next_) {
        // The arrays of the header read last: their reading, when it was read ahead.
        lock.unlock();
        return kept ? kept->give() : forwardedTo()->spectrum(index, true);
    }
    if (pairs_ && !getBinaryData && kept) {
        // A header after a header: the caller reads no arrays now, only headers.
        pairs_ = false;
        binary_ = false;
        if (!ahead_.empty()) {
            ++generation_;
            ahead_.clear();
        }
        claimed_ = next_;
    }
    if (index != next_ || (getBinaryData != binary_ && !(pairs_ && !getBinaryData))) {
        // What was read ahead, and what is being read, is read again when asked.
        if (!ahead_.empty()) {
            ++generation_;
            ahead_.clear();
        }
        if (!binary_ && getBinaryData && index + 1 == next_) {
            // The arrays of the header read last: from now on, spectra are read in pairs.
            pairs_ = binary_ = true;
            claimed_ = next_;
            wakeOrStartHelper();
            lock.unlock();
            return forwardedTo()->spectrum(index, true);
        }
        pairs_ = false;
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
            return give(std::move(got), getBinaryData, lock);
        }
        // The helper is reading it: read the next run meanwhile, when there is room.
        if (mayTake()) {
            const std::size_t from = claimed_;
            const std::size_t to = take();
            readRun(*forwardedTo(), from, to, binary_, pairs_, lock);
            continue;
        }
        changed_.wait(lock);
    }
}

}  // namespace summary
}  // namespace kavro
