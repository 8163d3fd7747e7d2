/*
 * Runs the ordered loop over a ring of 64 slots that the calling thread (0) and an optional helper
 * (1) share under one mutex and condition variable. On each pass a thread writes the next position
 * in order if its slot is read and nobody is writing. Otherwise it claims the next unread position
 * when reading is allowed and the ring and byte budget have room, and failing both it waits.
 * Reading, writing and poll run with the lock released, and slot states and counters change only
 * under the lock. runOrderedLoop starts the helper when the budget grants a slot, runs the
 * caller's share, joins the helper and rethrows the first failure.
 */
#include "convert/OrderedLoop.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kavro {
namespace convert {

namespace {

// Position i lives in slot i % 64, so reading runs at most 64 positions ahead of the next write.
constexpr std::size_t kSlots = 64;                           // positions read ahead of the writer
// A 16 MiB cap on the bytes of items read but not yet written.
constexpr std::size_t kMaxAheadBytes = std::size_t(16) << 20;

enum SlotState { Slot_Free, Slot_Reading, Slot_Read };

class Loop {
public:
    Loop(std::size_t first, const LoopSteps& steps) : steps_(steps), nextRead_(first), nextWrite_(first), slots_(kSlots) {}

    // One thread's work until everything is written or the loop stops.
    void work(int thread) {
        // One scratch per thread, handed to every read that thread does.
        msdata::EncodeScratch scratch;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_ && nextWrite_ != end_) {
            // Only the caller polls, and with the lock released; afterwards both conditions are
            // checked again, because the other thread may have stopped or finished the loop
            // meanwhile.
            if (thread == 0 && steps_.poll) {
                // Progress told, and a stop seen, at every step of the caller.
                lock.unlock();
                try {
                    steps_.poll();
                } catch (...) {
                    lock.lock();
                    stop(std::current_exception());
                    break;
                }
                lock.lock();
                if (stopped_ || nextWrite_ == end_) break;
            }
            Slot& next = slots_[nextWrite_ % kSlots];
            // writing_ keeps writes to one at a time even though either thread may write, and
            // state Read means the item is complete.
            if (!writing_ && next.state == Slot_Read) {
                writing_ = true;
                const std::size_t i = nextWrite_;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    // The slot is used without the lock: while writing_ is set nobody else writes,
                    // and no read can claim this slot, since that needs nextRead_ - nextWrite_ <
                    // 64.
                    steps_.write(i, next.item);
                } catch (...) {
                    failure = std::current_exception();
                }
                // The item is moved out so that its memory is freed after the lock is dropped
                // (below), not while it is held.
                LoopItem done = std::move(next.item);
                lock.lock();
                // A failed write still frees its slot and advances nextWrite_; stop then records
                // the failure.
                aheadBytes_ -= done.bytes;
                next.item = LoopItem();
                next.state = Slot_Free;
                ++nextWrite_;
                writing_ = false;
                if (failure) stop(failure);
                changed_.notify_all();
                lock.unlock();
                done = LoopItem();  // its memory goes back outside the lock
                lock.lock();
                continue;
            }
            // With helperReads false the helper only writes what the caller reads.
            const bool reads = thread == 0 || steps_.helperReads;
            // Example: with nextWrite_ 10 and nextRead_ 74 the ring is full and nothing more is
            // read. When nothing is pending (nextRead_ == nextWrite_), one read is allowed even
            // past the byte cap, so a single large item cannot stall the loop.
            if (reads && !endFound_ && nextRead_ - nextWrite_ < kSlots &&
                (nextRead_ == nextWrite_ || aheadBytes_ < kMaxAheadBytes)) {
                const std::size_t i = nextRead_++;
                Slot& slot = slots_[i % kSlots];
                // Reading marks the slot as claimed, so no writer takes it before its item is in.
                slot.state = Slot_Reading;
                lock.unlock();
                bool exists = false;
                LoopItem item;
                try {
                    exists = steps_.exists(i, thread);
                    if (exists) steps_.read(i, thread, item, scratch);
                } catch (...) {
                    // A read failure counts as an existing position whose item carries the error,
                    // so it reaches write in its turn.
                    exists = true;
                    item.error = std::current_exception();
                }
                lock.lock();
                if (!exists) {
                    // The end: no position from i on is read or written.
                    slot.state = Slot_Free;
                    endFound_ = true;
                    // end_ keeps the smallest missing position; positions already claimed beyond
                    // it are never written, since the loop ends when nextWrite_ reaches end_.
                    if (i < end_) end_ = i;
                } else {
                    aheadBytes_ += item.bytes;
                    slot.item = std::move(item);
                    slot.state = Slot_Read;
                }
                changed_.notify_all();
                continue;
            }
            if (thread == 0 && steps_.poll) {
                // The caller waits at most 50 ms so that poll runs again even when nothing
                // changes.
                changed_.wait_for(lock, std::chrono::milliseconds(50));  // and polled again
                continue;
            }
            changed_.wait(lock);
        }
        // Wakes the other thread on leaving so it sees the stop or the end.
        changed_.notify_all();
    }

    // Called with the lock held; only the first failure is kept.
    void stop(std::exception_ptr failure) {
        if (!failure_) failure_ = failure;
        stopped_ = true;
        changed_.notify_all();
    }

    void stopFromOutside(std::exception_ptr failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        stop(failure);
    }

    std::exception_ptr failure() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

private:
    struct Slot {
        SlotState state = Slot_Free;
        LoopItem item;
    };

    const LoopSteps& steps_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextRead_;
    std::size_t nextWrite_;
    // SIZE_MAX until exists reports a missing position.
    std::size_t end_ = SIZE_MAX;
    bool endFound_ = false;
    bool writing_ = false;
    bool stopped_ = false;
    std::size_t aheadBytes_ = 0;
    std::exception_ptr failure_;
    std::vector<Slot> slots_;
};

}  // namespace

void runOrderedLoop(std::size_t first, const LoopSteps& steps, util::PrefetchBudget& budget) {
    Loop loop(first, steps);
    // A false slot means the budget grants no extra thread, and the caller then does all the work.
    util::PrefetchBudget::Slot slot(budget);
    std::thread helper;
    if (slot) {
        try {
            // The helper holds the loop by reference; it is joined before the loop goes out of
            // scope.
            helper = std::thread([&loop, &steps] {
                if (steps.helperFirst) {
                    try {
                        steps.helperFirst();
                    } catch (...) {
                        loop.stopFromOutside(std::current_exception());
                        return;
                    }
                }
                loop.work(1);
            });
        } catch (const std::system_error&) {
            slot.release();
        }
    }
    // Without a helper its first work runs on the caller, before the caller's own share.
    if (!helper.joinable() && steps.helperFirst) {
        try {
            steps.helperFirst();
        } catch (...) {
            loop.stopFromOutside(std::current_exception());
        }
    }
    loop.work(0);
    // onStop runs before the join so that work the helper is still doing can end early.
    if (loop.failure() && steps.onStop) steps.onStop();
    if (helper.joinable()) helper.join();
    if (std::exception_ptr failure = loop.failure()) std::rethrow_exception(failure);
}

}  // namespace convert
}  // namespace kavro
