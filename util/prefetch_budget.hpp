// The one place that decides whether kavro may put a helper thread to work reading or
// inflating ahead of a reader, for every list and stream of the process: the gzip
// read-ahead of a stream (GzipReadAhead) and the read-ahead of spectra of a list
// (summary::ReadAheadList) both ask it before they start a thread.
//
// The budget is the cores the process may run on (its CPU affinity, at least 1). It
// counts two kinds of thread:
// - readers: threads that called kavro and are inside a read (Reader, arrive/leave);
// - helpers: threads kavro started to work ahead of them (Slot).
// A helper slot is given only while one more helper still leaves every reader and every
// helper a core of its own (helpers + readers < cores), so helpers never exceed the cores,
// however many files, streams and readers are open, and busy kavro threads never exceed
// the cores plus the threads that call kavro. Files read side by side on every core are
// read by their callers alone: a helper there would only take a caller's core.
//
// A slot is never waited for: without one, no helper starts and the reader does the work
// itself, as it does when no thread can be had. A slot is held for the life of the helper
// thread, so kavro's helper threads, busy or not, never outnumber the cores. A helper with
// nothing to do (its buffers full, or its spectra read as far ahead as it may go) waits
// for its reader holding the slot, so that a reader going on at once finds it there (a
// new thread takes far longer to start than a waiting one to wake, most of all on a busy
// machine); after kIdle without anything to do it ends and gives the slot
// back, so that the helpers of readers that pause or stop never starve the others. The
// reader starts a helper again, when a slot is free, once it reads on.
//
// The process's budget is built on first use, thread-safely, and its counts are atomics:
// taking a slot is one compare-and-swap, counting a reader one increment.
#pragma once
#include <atomic>
#include <chrono>

namespace kavro {
namespace util {

class PrefetchBudget {
public:
    // How long a helper with nothing to do keeps its slot.
    static constexpr std::chrono::milliseconds kIdle{50};

    // The budget of the whole process: cores from its CPU affinity, made on first use.
    static PrefetchBudget& process();

    // A budget of its own with `cores` cores (at least 1), for a test.
    explicit PrefetchBudget(int cores);
    PrefetchBudget(const PrefetchBudget&) = delete;
    PrefetchBudget& operator=(const PrefetchBudget&) = delete;

    // The cores this budget shares out.
    int cores() const { return cores_; }
    // Helper slots taken now.
    int helpers() const { return helpers_.load(std::memory_order_relaxed); }
    // Readers inside a read now.
    int readers() const { return readers_.load(std::memory_order_relaxed); }

    // A helper slot, taken when made if the budget allows, given back when it goes.
    class Slot {
    public:
        // No slot.
        Slot() = default;
        // Takes a slot of `budget` when one more helper leaves every reader and helper a
        // core; else holds none.
        explicit Slot(PrefetchBudget& budget);
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot() { release(); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

        // Whether a slot is held.
        explicit operator bool() const { return budget_ != nullptr; }
        // Gives the slot back now; nothing when none is held.
        void release();

    private:
        PrefetchBudget* budget_ = nullptr;
    };

    // Counts the calling thread as a reader while it lives.
    class Reader {
    public:
        explicit Reader(PrefetchBudget& budget) : budget_(budget) { budget_.arrive(); }
        ~Reader() { budget_.leave(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        PrefetchBudget& budget_;
    };

    // Counts a reader in, and out again, where a Reader cannot hold it (a lease).
    void arrive() { readers_.fetch_add(1, std::memory_order_relaxed); }
    void leave() { readers_.fetch_sub(1, std::memory_order_relaxed); }

private:
    const int cores_;
    std::atomic<int> helpers_{0};
    std::atomic<int> readers_{0};
};

}  // namespace util
}  // namespace kavro
