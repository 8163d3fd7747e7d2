/*
 * Implements the process's core budget: Slot takes and returns helper counts by atomic
 * compare-and-swap, share() splits a task between its caller and slot-holding threads, and Helper
 * runs one owner's background thread, which gives its slot up after idling. Each path that starts
 * a thread first holds a Slot and moves it into the thread, so the count drops only when that
 * thread's function returns. Without a slot, memory or a thread, the work falls to the caller.
 */
#include "util/prefetch_budget.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace kavro {
namespace util {

namespace {

// The cores this process may run on (its CPU affinity), at least 1.
int affinityCores() {
    cpu_set_t set;
    // A failed affinity call or an empty mask falls back to the hardware concurrency, then to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

PrefetchBudget& PrefetchBudget::process() {
    // Trivially destructible: helpers still running at exit never meet a destroyed budget.
    static PrefetchBudget budget(affinityCores());
    return budget;
}

PrefetchBudget::PrefetchBudget(int cores) : cores_(cores > 0 ? cores : 1) {}

PrefetchBudget::Slot::Slot(PrefetchBudget& budget) {
    int taken = budget.helpers_.load(std::memory_order_relaxed);
    do {
        // On 4 cores with 1 reader, slots go to helpers 0 to 2; a fourth ask sees 3 + 1 >= 4 and
        // gets none. A failed compare-and-swap reloads taken, so the test is redone on the current
        // count.
        if (taken + std::max(budget.readers(), 1) >= budget.cores_) return;
    } while (!budget.helpers_.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
    budget_ = &budget;
    // Raised only when larger, retried if another thread changed it meanwhile; it never falls.
    int most = budget.mostHelpers_.load(std::memory_order_relaxed);
    while (taken + 1 > most && !budget.mostHelpers_.compare_exchange_weak(most, taken + 1, std::memory_order_relaxed)) {
    }
}

PrefetchBudget::Slot::Slot(Slot&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)) {}

PrefetchBudget::Slot& PrefetchBudget::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
    }
    return *this;
}

void PrefetchBudget::Slot::release() {
    // budget_ is cleared before the decrement, so a second release or the destructor returns
    // nothing more.
    if (budget_) std::exchange(budget_, nullptr)->helpers_.fetch_sub(1, std::memory_order_relaxed);
}

void PrefetchBudget::share(const std::function<void(bool caller)>& work, const std::function<void()>& waiting,
                           int most) {
    // The caller counts as a reader for the whole call, so the slots asked for below leave it a
    // core.
    const Reader reading(*this);
    std::mutex mutex;  // guards what follows
    std::condition_variable ended;
    std::exception_ptr first;
    int busy = 0;  // helpers not yet done
    const auto guarded = [&](bool caller) {
        try {
            work(caller);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!first) first = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(static_cast<std::size_t>(most > 1 ? most - 1 : 0));
        for (int k = 1; k < most; ++k) {
            Slot slot(*this);
            if (!slot) break;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++busy;
            }
            // The slot goes with the thread, and back when it ends.
            try {
                // mutex, busy and guarded are captured by reference; they outlive each helper
                // because share() waits for busy to reach 0 and joins every thread.
                helpers.emplace_back([&, held = std::move(slot)] {
                    guarded(false);
                    std::lock_guard<std::mutex> lock(mutex);
                    --busy;
                    ended.notify_all();
                });
            } catch (...) {
                // busy is undone for a thread that never started, so the wait below cannot hang.
                std::lock_guard<std::mutex> lock(mutex);
                --busy;
                throw;
            }
        }
    } catch (const std::exception&) {
        // No memory or no thread to be had: those started and the caller do it all.
    }
    guarded(true);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (busy > 0) {
            // A timeout calls waiting without the lock, so helpers can finish meanwhile; the loop
            // ends once busy is 0.
            if (ended.wait_for(lock, kWaitingCall, [&] { return busy == 0; }) || !waiting) continue;
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
    for (std::thread& t : helpers) t.join();
    // Exceptions after the first are dropped.
    if (first) std::rethrow_exception(first);
}

PrefetchBudget::Helper::Helper(PrefetchBudget& budget, std::mutex& mutex, std::condition_variable& wake,
                               std::condition_variable& ended, Ready ready, Step step)
    : budget_(budget), mutex_(mutex), wake_(wake), ended_(ended), ready_(std::move(ready)), step_(std::move(step)) {}

bool PrefetchBudget::Helper::start(const std::function<bool()>& prepare) {
    if (running_) return false;
    Slot slot(budget_);
    if (!slot || (prepare && !prepare())) return false;
    // The last thread has ended (running_ is false): it touches nothing here any more.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    try {
        // The slot moves into the thread's argument: returned when run() ends, or released here if
        // the thread cannot be made.
        thread_ = std::thread(&Helper::run, this, std::move(slot));
    } catch (const std::exception&) {
        running_ = false;
        return false;
    }
    return true;
}

void PrefetchBudget::Helper::join() {
    if (thread_.joinable()) thread_.join();
}

void PrefetchBudget::Helper::run(Slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    try {
        // Ends after kIdle with ready_ still false, or when step_ returns false; step_ gets the
        // lock and may release it while it works.
        while (wake_.wait_for(lock, kIdle, ready_) && step_(lock)) {
        }
    } catch (...) {
        // The step failed (no memory, say): the owner does the rest itself.
        if (!lock.owns_lock()) lock.lock();
    }
    // Set and notified with the mutex held, so an owner woken on ended_ sees running() false.
    running_ = false;
    ended_.notify_all();
}

}  // namespace util
}  // namespace kavro
