// The one place that decides whether kavro may put a helper thread to work, and that
// starts, idles and joins the helper threads that read: the gzip read-ahead of a stream
// (GzipReadAhead), the read-ahead of spectra of a list (summary::ReadAheadList), the
// inflater of a file check (summary::CheckedContent) and the threads that share an ion
// chromatogram with its caller (share()) all run through it. The conversion's threads
// (convert/, msdata/writer/WritePipeline) take their slots here and start themselves.
//
// The budget is the cores the process may run on (its CPU affinity, at least 1). It
// counts two kinds of thread:
// - readers: threads that called kavro and are inside a read (Reader, arrive/leave);
// - helpers: threads kavro started to work ahead of them or beside them (Slot).
// A helper slot is given only while one more helper still leaves every reader and every
// helper a core of its own (helpers + readers < cores). A slot is asked for by a thread
// that reads, counted or not (a file being opened, say), so the readers count as at least
// one: on one core no helper ever runs, and helpers never reach the cores, however many
// files, streams and readers are open; busy kavro threads never exceed the cores plus the
// threads that call kavro. Files read side by side on every core are read by their
// callers alone: a helper there would only take a caller's core.
//
// A slot is never waited for: without one, no helper starts and the reader does the work
// itself, as it does when no thread can be had. A slot is held for the life of the helper
// thread, so kavro's helper threads, busy or not, never reach the cores. A helper with
// nothing to do (its buffers full, or its spectra read as far ahead as it may go) waits
// for its reader holding the slot, so that a reader going on at once finds it there (a
// new thread takes far longer to start than a waiting one to wake, most of all on a busy
// machine); after kIdle without anything to do it ends and gives the slot
// back, so that the helpers of readers that pause or stop never starve the others. The
// reader starts a helper again, when a slot is free, once it reads on (Helper).
//
// The process's budget is built on first use, thread-safely, and its counts are atomics:
// taking a slot is one compare-and-swap, counting a reader one increment.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kavro {
namespace util {

class PrefetchBudget {
public:
    // How long a helper with nothing to do keeps its slot.
    static constexpr std::chrono::milliseconds kIdle{50};
    // The most threads, the caller's included, that share one task (share()): more add
    // little to a task that reads one file.
    static constexpr int kMostSharing = 4;
    // How often a caller that waits for the helpers of share() is called back.
    static constexpr std::chrono::milliseconds kWaitingCall{50};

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
    // The most helper slots taken at once since the budget was made.
    int mostHelpers() const { return mostHelpers_.load(std::memory_order_relaxed); }

    // A helper slot, taken when made if the budget allows, given back when it goes.
    class Slot {
    public:
        // No slot.
        Slot() = default;
        // Takes a slot of `budget` when one more helper leaves every reader (at least
        // one) and helper a core; else holds none.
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

    class Helper;

    // Runs work(true) on the calling thread, counted as a reader meanwhile, and work(false)
    // on as many helper threads as the budget gives slots for, at most `most` - 1; returns
    // once every call has returned, and then rethrows the first exception one threw. Each
    // call takes parts of the task until none is left, so that the caller alone does it
    // all when no helper can be had. While the caller waits for the helpers' last parts,
    // `waiting` (when given; it must not throw) is called on it every kWaitingCall.
    void share(const std::function<void(bool caller)>& work, const std::function<void()>& waiting = nullptr,
               int most = kMostSharing);

private:
    const int cores_;
    std::atomic<int> helpers_{0};
    std::atomic<int> readers_{0};
    std::atomic<int> mostHelpers_{0};
};

// The helper thread of one owner (a stream or a list read ahead, a file check), at most
// one at a time, started with a slot of the budget and holding it while it lives. The
// owner's mutex guards the owner's state and running(); the thread holds it except
// where step releases it. The thread waits on `wake` for ready(), at most kIdle, calls
// step while ready, and ends when step returns false or throws (what it left undone is
// the owner's to do), or when ready() stays false for kIdle; as it ends, running() turns
// false under the mutex and `ended` is notified.
class PrefetchBudget::Helper {
public:
    using Ready = std::function<bool()>;
    using Step = std::function<bool(std::unique_lock<std::mutex>&)>;

    Helper(PrefetchBudget& budget, std::mutex& mutex, std::condition_variable& wake,
           std::condition_variable& ended, Ready ready, Step step);
    // Joins: the owner has made the thread end first.
    ~Helper() { join(); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Under the mutex: starts a thread when none runs and the budget gives a slot;
    // false, with none started, otherwise or when no thread can be had. `prepare`, when
    // given, runs once the slot is taken, before the thread starts (to make what the
    // thread needs only when it will run); false from it starts none.
    bool start(const std::function<bool()>& prepare = nullptr);
    // Under the mutex: whether a thread is at work (and holds a slot).
    bool running() const { return running_; }
    // Under the mutex: whether a thread was ever started.
    bool started() const { return thread_.joinable(); }
    // Not under the mutex: waits for the last thread, which the owner has made end (ready()
    // true and step false, or ready() false for good).
    void join();

private:
    void run(Slot slot);

    PrefetchBudget& budget_;
    std::mutex& mutex_;
    std::condition_variable& wake_;
    std::condition_variable& ended_;
    const Ready ready_;
    const Step step_;
    bool running_ = false;  // under mutex_
    std::thread thread_;    // the last thread, joined before the next
};

}  // namespace util
}  // namespace kavro
