// Inflation of a GzipIndex ahead of a reader that goes through it in order, on a helper
// thread, so that inflating the next chunk and parsing the current one overlap.
//
// While it is active the index is read, in reads of kChunk bytes, into at most kChunks
// buffers that the reader has not yet taken (4 MiB), ending at the end of the content or
// at the first failure. The reader takes bytes in order (take), skips forward (skipTo),
// and stops the read-ahead (stop) before it uses the index itself again. Everything else
// that reads the index while it is active holds indexMutex().
//
// The helper thread is a PrefetchBudget::Helper of a budget (the process's by default):
// no slot, no thread, and start() leaves the reader to read the index itself. With the buffers
// full the helper waits for the reader to take one, and ends, giving its slot back, when
// none is taken for PrefetchBudget::kIdle; so a stream whose reader pauses holds no slot
// for long. While no helper runs the reader starts one again when a slot is free, and
// otherwise fills the next buffer itself when it needs its bytes (the same read of
// kChunk bytes the helper would have made).
//
// What the reader is given is what reads of the index would have given: the bytes are the
// same, and a failure is never reported here. A take or skip that reaches the bytes where
// a read met a failure (its whole last read) is refused instead, with nothing taken;
// the caller then stops the read-ahead, puts the index where it was and repeats the read
// there, so that the failure comes from the same read, with the same code, as without
// the read-ahead, and everything before it can still be read.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "util/gzip/gzip_index.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace util {

class GzipReadAhead {
public:
    static constexpr std::size_t kChunk = GzipIndex::kMaxCall;  // bytes of one read ahead
    static constexpr std::size_t kChunks = 16;                   // buffers of kChunk bytes

    explicit GzipReadAhead(GzipIndex& index, PrefetchBudget& budget = PrefetchBudget::process());
    // Stops the helper.
    ~GzipReadAhead();
    GzipReadAhead(const GzipReadAhead&) = delete;
    GzipReadAhead& operator=(const GzipReadAhead&) = delete;

    // Starts inflating from where the index stands, which must be a good position (the
    // last read ended with kOk). Returns false, and stays inactive, when the budget has
    // no slot, or the buffers or the thread cannot be had: the caller reads the index
    // itself.
    bool start();
    // Whether start() succeeded and stop() has not been called since.
    bool active() const { return active_; }
    // Decompressed offset of the next byte take() gives.
    std::int64_t position() const { return pos_; }
    // Whether the last read ahead has been made (the end of the content, or a failure):
    // the read-ahead touches the index no more.
    bool finished();
    // Whether a helper thread is at work now.
    bool helping();

    // What take() did.
    struct Taken {
        std::size_t bytes;  // copied to dst, fewer than asked only at the end of the content
        int status;         // GzipIndex::kOk, or kEnd when the content ended first
        bool served;        // false: nothing was copied (see the top of this file)
    };
    // Copies `want` bytes (at most kChunk) at position() to dst when a read of the index
    // from position() would have given them without a failure; waits for the helper, or
    // inflates them itself without one.
    Taken take(char* dst, std::size_t want);
    // Moves position() forward to `target` (>= position()), dropping what lies before,
    // when it lies no further than kCheckpointSpacing past what has been inflated and
    // reading ahead met no failure or end on the way (nor at target). Returns false when
    // it does not; the caller then stops the read-ahead and seeks the index.
    bool skipTo(std::int64_t target);
    // Ends the helper, waiting for its read in progress, and drops what was inflated
    // ahead. The index then stands where reading ahead left it: past position(), at the
    // end, or failed. Nothing when inactive.
    void stop();

    // Held while the index is read ahead; whoever else looks at the index while the
    // read-ahead is active holds it too.
    std::mutex& indexMutex() { return indexMutex_; }

private:
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t length = 0;  // bytes the read gave
        int status = 0;          // the index's status after that read
    };

    // Inflates kChunk bytes from cleanEnd_ into the buffer after the filled ones; with
    // mutex_ held by lock, released while inflating. Returns whether reading may go on.
    bool fill(std::unique_lock<std::mutex>& lock);
    // Brings more bytes: waits for the helper, else starts one, else fills a buffer
    // itself; with mutex_ held by lock.
    void more(std::unique_lock<std::mutex>& lock);
    // Drops the first buffer once taken; under mutex_.
    void popTaken();
    // Copies n bytes from the buffers to dst (null: drops them); under mutex_.
    void copyOut(char* dst, std::size_t n);

    GzipIndex& index_;
    std::mutex indexMutex_;
    std::mutex mutex_;                    // guards what follows, up to pos_
    std::condition_variable filledCv_;    // a buffer was filled, or the helper ended
    std::condition_variable freedCv_;     // a buffer was freed, or stop() was called
    std::unique_ptr<Buffer[]> buffers_;   // ring of kChunks
    std::size_t first_ = 0;               // ring index of the oldest filled buffer
    std::size_t filled_ = 0;              // filled buffers, from first_ on
    std::size_t firstTaken_ = 0;          // bytes of the first buffer already taken
    std::int64_t cleanEnd_ = 0;           // decompressed offset just past the data inflated without failure
    bool ended_ = false;                  // reading ahead reached the end of the content at cleanEnd_
    bool failed_ = false;                 // the last read ahead, from cleanEnd_ on, failed
    bool cancel_ = false;                 // stop() asks the helper to end
    std::int64_t pos_ = 0;                // reader's position
    bool active_ = false;
    // Fills buffers while there is room, until the content ends, a read fails or stop();
    // ends when the buffers stay full for PrefetchBudget::kIdle. Declared last: joined first.
    PrefetchBudget::Helper helper_;
};

}  // namespace util
}  // namespace kavro
