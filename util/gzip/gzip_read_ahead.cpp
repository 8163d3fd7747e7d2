#include "util/gzip/gzip_read_ahead.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace kavro {
namespace util {

GzipReadAhead::GzipReadAhead(GzipIndex& index, PrefetchBudget& budget)
    : index_(index),
      helper_(budget, mutex_, freedCv_, filledCv_, [this] { return cancel_ || filled_ < kChunks; },
              [this](std::unique_lock<std::mutex>& lock) { return !cancel_ && fill(lock); }) {}

GzipReadAhead::~GzipReadAhead() {
    stop();
}

bool GzipReadAhead::start() {
    if (active_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    // The slot first: a stream the budget refuses holds no buffers either.
    active_ = helper_.start([this] {
        try {
            if (!buffers_) {
                auto buffers = std::make_unique<Buffer[]>(kChunks);
                for (std::size_t k = 0; k < kChunks; ++k) buffers[k].data.reset(new char[kChunk]);
                buffers_ = std::move(buffers);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        first_ = filled_ = firstTaken_ = 0;
        pos_ = cleanEnd_ = index_.position();
        ended_ = failed_ = cancel_ = false;
        return true;
    });
    return active_;
}

bool GzipReadAhead::fill(std::unique_lock<std::mutex>& lock) {
    Buffer& buffer = buffers_[(first_ + filled_) % kChunks];
    lock.unlock();
    std::size_t got;
    int status;
    {
        std::lock_guard<std::mutex> index(indexMutex_);
        got = index_.read(buffer.data.get(), kChunk);
        status = index_.status();
    }
    lock.lock();
    buffer.length = got;
    buffer.status = status;
    ++filled_;
    if (status < 0) {
        failed_ = true;  // its bytes are never given
    } else {
        cleanEnd_ += static_cast<std::int64_t>(got);
        ended_ = status == GzipIndex::kEnd;
    }
    filledCv_.notify_one();
    return status == GzipIndex::kOk;
}

void GzipReadAhead::more(std::unique_lock<std::mutex>& lock) {
    if (helper_.running()) {
        filledCv_.wait(lock);
    } else if (!helper_.start()) {
        // Called only short of bytes, which full buffers never are: there is room.
        fill(lock);
    }
}

void GzipReadAhead::popTaken() {
    const Buffer& b = buffers_[first_];
    if (filled_ == 0 || firstTaken_ < b.length || b.status != GzipIndex::kOk) return;
    first_ = (first_ + 1) % kChunks;
    --filled_;
    firstTaken_ = 0;
    freedCv_.notify_one();
}

void GzipReadAhead::copyOut(char* dst, std::size_t n) {
    while (n > 0) {
        const Buffer& b = buffers_[first_];
        const std::size_t k = std::min(n, b.length - firstTaken_);
        if (dst) {
            std::memcpy(dst, b.data.get() + firstTaken_, k);
            dst += k;
        }
        firstTaken_ += k;
        pos_ += static_cast<std::int64_t>(k);
        n -= k;
        popTaken();
    }
}

bool GzipReadAhead::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ || failed_;
}

bool GzipReadAhead::helping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return helper_.running();
}

GzipReadAhead::Taken GzipReadAhead::take(char* dst, std::size_t want) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::int64_t end = pos_ + static_cast<std::int64_t>(want);
    // Served only with a byte to spare, or the end of the content, in sight: a read of
    // the index ending exactly where its next read fails may meet that failure itself.
    while (!failed_ && !ended_ && cleanEnd_ <= end) more(lock);
    if (failed_ && end >= cleanEnd_) return Taken{0, GzipIndex::kOk, false};
    const std::size_t n = static_cast<std::size_t>(std::min(end, cleanEnd_) - pos_);
    // The copy runs under the lock: the helper needs it only to hand over a buffer.
    copyOut(dst, n);
    if (!failed_ && !ended_) helper_.start();
    return Taken{n, n < want ? GzipIndex::kEnd : GzipIndex::kOk, true};
}

bool GzipReadAhead::skipTo(std::int64_t target) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (target > cleanEnd_ + GzipIndex::kCheckpointSpacing) return false;
    for (;;) {
        // As in take(): a seek of the index to target may meet a failure at target.
        if (failed_ && target >= cleanEnd_) return false;
        if (ended_ && target > cleanEnd_) return false;
        // Drop what is there, so that reading ahead has room to go on.
        copyOut(nullptr, static_cast<std::size_t>(std::min(target, cleanEnd_) - pos_));
        if (pos_ == target) return true;
        more(lock);
    }
}

void GzipReadAhead::stop() {
    if (!active_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
    }
    freedCv_.notify_all();
    helper_.join();
    active_ = false;
    first_ = filled_ = firstTaken_ = 0;
}

}  // namespace util
}  // namespace kavro
