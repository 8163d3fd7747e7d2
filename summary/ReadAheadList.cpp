#include "summary/ReadAheadList.hpp"

#include <system_error>
#include <utility>

namespace kavro {
namespace summary {

ReadAheadList::ReadAheadList(msdata::SpectrumListPtr list) : list_(std::move(list)) {}

ReadAheadList::~ReadAheadList() { stop(); }

void ReadAheadList::stop() {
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

void ReadAheadList::maybeStart() const {
    if (helper_.joinable() || never_ || inOrder_ < kInOrder) return;
    never_ = true;  // one try: a list that cannot have a helper now will not have one later
    if (!list_->readsApartCheaply()) return;
    size_ = list_->size();
    try {
        helperList_ = list_->cursor();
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
        help(lock);
    } catch (const std::exception&) {
    }
}

void ReadAheadList::help(std::unique_lock<std::mutex>& lock) const {
    for (;;) {
        changed_.wait(lock, [this] {
            return stopping_ || (allowed_ && inOrder_ >= kInOrder && claimed_ < next_ + kAhead && claimed_ < size_);
        });
        if (stopping_) return;
        const std::size_t index = claimed_++;
        const std::size_t generation = generation_;
        const bool binary = binary_;
        ahead_[index];
        lock.unlock();
        Ahead got;
        readInto(*helperList_, index, binary, got);
        lock.lock();
        if (generation != generation_) continue;  // dropped meanwhile
        got.done = true;
        ahead_[index] = std::move(got);
        changed_.notify_all();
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
        }
    }
    changed_.notify_all();
}

msdata::SpectrumPtr ReadAheadList::spectrum(std::size_t index, bool getBinaryData) const {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool inOrder = index == next_ && getBinaryData == binary_;
    inOrder_ = !inOrder ? 1 : inOrder_ < kInOrder ? inOrder_ + 1 : kInOrder;
    if (!inOrder || !helper_.joinable()) {
        if (!inOrder && !ahead_.empty()) {
            ++generation_;
            ahead_.clear();
        }
        next_ = index + 1;
        binary_ = getBinaryData;
        claimed_ = next_;
        maybeStart();
        lock.unlock();
        changed_.notify_all();
        return list_->spectrum(index, getBinaryData);
    }
    for (;;) {
        auto it = ahead_.find(index);
        if (it == ahead_.end()) {
            // Nobody has it: the caller reads it, and the helper goes on after it.
            next_ = index + 1;
            if (claimed_ < next_) claimed_ = next_;
            lock.unlock();
            changed_.notify_all();
            return list_->spectrum(index, getBinaryData);
        }
        if (it->second.done) {
            Ahead got = std::move(it->second);
            ahead_.erase(it);
            next_ = index + 1;
            lock.unlock();
            changed_.notify_all();
            if (got.failure) std::rethrow_exception(got.failure);
            return got.spectrum;
        }
        // The helper is reading it: read the next one meanwhile, when there is room.
        if (allowed_ && claimed_ < next_ + kAhead && claimed_ < size_) {
            const std::size_t other = claimed_++;
            const std::size_t generation = generation_;
            ahead_[other];
            lock.unlock();
            Ahead got;
            readInto(*list_, other, getBinaryData, got);
            got.done = true;
            lock.lock();
            if (generation == generation_) ahead_[other] = std::move(got);
            changed_.notify_all();
            continue;
        }
        changed_.wait(lock);
    }
}

}  // namespace summary
}  // namespace kavro
