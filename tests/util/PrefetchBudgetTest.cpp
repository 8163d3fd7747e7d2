// The budget of helper threads: slots given while a core is left that no reader (the
// asking one at least) or helper holds, given back when they go, never more than the cores under concurrent
// requests; the process's budget is the cores of its CPU affinity. Its helpers: a task
// shared with the helpers the cores leave, and an owner's helper that works while there
// is work and ends, giving its slot back, when idle or failing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>

#include "util/prefetch_budget.hpp"

using kavro::util::PrefetchBudget;

namespace {

// Takes slots until the budget refuses one.
std::vector<PrefetchBudget::Slot> takeAll(PrefetchBudget& budget) {
    std::vector<PrefetchBudget::Slot> slots;
    for (PrefetchBudget::Slot s(budget); s; s = PrefetchBudget::Slot(budget)) slots.push_back(std::move(s));
    return slots;
}

TEST(PrefetchBudget, SlotsLeaveEveryReaderACore) {
    struct Case {
        int cores;
        int readers;
        int slots;        // that it gives
        int oneReaderLess;  // that it gives once a reader has left
    };
    // The thread that asks reads, counted or not: the readers are at least one.
    const Case cases[] = {{1, 0, 0, 0}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 0, 1}, {3, 2, 1, 2},
                          {4, 1, 3, 3}, {4, 6, 0, 0}, {0, 0, 0, 0}, {-3, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.readers) + " readers");
        PrefetchBudget budget(c.cores);
        for (int r = 0; r < c.readers; ++r) budget.arrive();
        EXPECT_EQ(budget.readers(), c.readers);
        {
            std::vector<PrefetchBudget::Slot> slots = takeAll(budget);
            EXPECT_EQ(static_cast<int>(slots.size()), c.slots);
            EXPECT_EQ(budget.helpers(), c.slots);
            if (!slots.empty()) {
                // Moved, a slot is still one; given back, it can be taken again.
                PrefetchBudget::Slot moved(std::move(slots.back()));
                EXPECT_FALSE(slots.back());
                slots.back() = std::move(moved);
                EXPECT_EQ(budget.helpers(), c.slots);
                slots.back().release();
                slots.back().release();
                EXPECT_EQ(budget.helpers(), c.slots - 1);
                slots.back() = PrefetchBudget::Slot(budget);
                EXPECT_TRUE(slots.back());
            }
            EXPECT_FALSE(PrefetchBudget::Slot(budget));
        }
        EXPECT_EQ(budget.helpers(), 0);
        // A reader that leaves frees its core for a helper.
        if (c.readers > 0) budget.leave();
        EXPECT_EQ(static_cast<int>(takeAll(budget).size()), c.oneReaderLess);
        for (int r = 1; r < c.readers; ++r) budget.leave();
        EXPECT_EQ(budget.readers(), 0);
    }
}

// Threads taking and giving back slots, others coming and going as readers: never more
// slots out than the cores, and every slot given back in the end.
TEST(PrefetchBudget, NeverMoreThanTheCoresUnderConcurrentRequests) {
    PrefetchBudget budget(3);
    std::atomic<int> holding{0}, most{0}, granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                if (t % 4 == 3) {
                    const PrefetchBudget::Reader reading(budget);
                    std::this_thread::yield();
                    continue;
                }
                PrefetchBudget::Slot slot(budget);
                if (!slot) continue;
                ++granted;
                const int now = ++holding;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --holding;
            }
        });
    for (std::thread& t : threads) t.join();
    std::printf("slots granted: %d, most held at once: %d of %d\n", granted.load(), most.load(), budget.cores());
    EXPECT_GT(granted.load(), 0);
    EXPECT_LE(most.load(), budget.cores());
    EXPECT_EQ(budget.helpers(), 0);
    EXPECT_EQ(budget.readers(), 0);
}

// share(): the caller and as many helpers as the cores leave (never more than asked) each
// call the work once; every part of the task is done once, and every slot given back.
TEST(PrefetchBudget, ShareRunsTheCallerAndTheHelpersTheCoresLeave) {
    struct Case {
        int cores;
        int readers;  // inside a read elsewhere already
        int most;
        int calls;    // of the work: the caller and its helpers
    };
    const Case cases[] = {{1, 0, 4, 1}, {2, 0, 4, 2}, {4, 0, 4, 4}, {8, 0, 4, 4},
                          {4, 2, 4, 2}, {4, 4, 4, 1}, {3, 0, 1, 1}, {3, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.readers) + " readers, at most " +
                     std::to_string(c.most));
        PrefetchBudget budget(c.cores);
        for (int r = 0; r < c.readers; ++r) budget.arrive();
        constexpr int kParts = 400;
        std::vector<std::atomic<int>> done(kParts);
        std::atomic<int> next{0}, calls{0}, callerCalls{0}, readersSeen{0};
        budget.share(
            [&](bool caller) {
                ++calls;
                if (caller) {
                    ++callerCalls;
                    readersSeen = budget.readers();
                }
                for (int k; (k = next++) < kParts;) {
                    ++done[static_cast<std::size_t>(k)];
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            },
            nullptr, c.most);
        EXPECT_EQ(calls.load(), c.calls);
        EXPECT_EQ(callerCalls.load(), 1);
        EXPECT_EQ(readersSeen.load(), c.readers + 1);  // the caller counts as a reader
        EXPECT_EQ(budget.mostHelpers(), c.calls - 1);
        for (int k = 0; k < kParts; ++k) EXPECT_EQ(done[static_cast<std::size_t>(k)].load(), 1) << "part " << k;
        EXPECT_EQ(budget.helpers(), 0);
        EXPECT_EQ(budget.readers(), c.readers);
        for (int r = 0; r < c.readers; ++r) budget.leave();
    }
}

// share(): what a call throws comes out of share once every call has returned; the caller,
// done first, is called back while it waits for a helper.
TEST(PrefetchBudget, ShareRethrowsAfterAllAndCallsTheWaitingCaller) {
    for (const bool helperThrows : {false, true}) {
        SCOPED_TRACE(helperThrows ? "the helper throws" : "the caller throws");
        PrefetchBudget budget(2);
        std::atomic<int> waitingCalls{0};
        std::atomic<bool> helperDone{false};
        try {
            budget.share(
                [&](bool caller) {
                    if (caller) {
                        if (!helperThrows) throw std::runtime_error("caller");
                        return;
                    }
                    // The helper ends only once the caller has been called back twice.
                    while (waitingCalls.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    helperDone = true;
                    if (helperThrows) throw std::runtime_error("helper");
                },
                [&] { ++waitingCalls; });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), helperThrows ? "helper" : "caller");
        }
        EXPECT_TRUE(helperDone.load());
        EXPECT_GE(waitingCalls.load(), 2);
        EXPECT_EQ(budget.helpers(), 0);
        EXPECT_EQ(budget.readers(), 0);
    }
}

// An owner with a queue of work for its helper.
struct Owner {
    std::mutex mutex;
    std::condition_variable wake, ended;
    std::deque<int> queue;
    std::vector<int> worked;
    bool stopping = false;
    int failAt = -1;  // the step of this item throws
    PrefetchBudget::Helper helper;

    explicit Owner(PrefetchBudget& budget)
        : helper(budget, mutex, wake, ended, [this] { return stopping || !queue.empty(); },
                 [this](std::unique_lock<std::mutex>& lock) {
                     if (stopping) return false;
                     const int item = queue.front();
                     queue.pop_front();
                     if (item == failAt) throw std::runtime_error("step");
                     lock.unlock();  // works without the lock, as a read ahead does
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     lock.lock();
                     worked.push_back(item);
                     return true;
                 }) {}
    ~Owner() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        helper.join();
    }
    void add(int item) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(item);
        wake.notify_all();
    }
    // Waits for the helper to end.
    void awaitEnd() {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return !helper.running(); });
    }
};

// Helper: started only with a slot, it works while there is work, and ends, giving the
// slot back, after kIdle without any or when a step throws; it can be started again.
TEST(PrefetchBudget, HelperWorksWhileThereIsWorkAndEndsIdleOrFailing) {
    PrefetchBudget budget(2);
    Owner owner(budget);
    {
        const PrefetchBudget::Reader a(budget), b(budget);
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_FALSE(owner.helper.start());  // no core left
        EXPECT_FALSE(owner.helper.started());
    }
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        bool prepared = false;
        EXPECT_FALSE(owner.helper.start([&] { return prepared; }));  // refused by its owner
        EXPECT_EQ(budget.helpers(), 0);
        ASSERT_TRUE(owner.helper.start([&] { return prepared = true; }));
        EXPECT_TRUE(owner.helper.running());
        EXPECT_FALSE(owner.helper.start());  // one at a time
        EXPECT_EQ(budget.helpers(), 1);
    }
    for (int k = 0; k < 5; ++k) owner.add(k);
    const auto startedIdle = std::chrono::steady_clock::now();
    owner.awaitEnd();
    EXPECT_GE(std::chrono::steady_clock::now() - startedIdle, PrefetchBudget::kIdle);
    EXPECT_EQ(owner.worked, (std::vector<int>{0, 1, 2, 3, 4}));
    owner.helper.join();
    EXPECT_EQ(budget.helpers(), 0);

    // A step that throws ends the helper; what is left stays for the owner.
    owner.failAt = 6;
    for (int k = 5; k < 9; ++k) owner.add(k);
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        ASSERT_TRUE(owner.helper.start());
    }
    owner.awaitEnd();
    owner.helper.join();
    EXPECT_EQ(owner.worked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(owner.queue, (std::deque<int>{7, 8}));
    EXPECT_EQ(budget.helpers(), 0);
    EXPECT_EQ(budget.mostHelpers(), 1);
}

TEST(PrefetchBudget, TheProcessHasTheCoresOfItsAffinity) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(PrefetchBudget::process().cores(), std::max(CPU_COUNT(&set), 1));
    EXPECT_EQ(&PrefetchBudget::process(), &PrefetchBudget::process());
}

}  // namespace
