// The budget of helper threads: slots given while a core is left that no reader or
// helper holds, given back when they go, never more than the cores under concurrent
// requests; the process's budget is the cores of its CPU affinity.
#include <algorithm>
#include <atomic>
#include <cstdio>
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
    const Case cases[] = {{1, 0, 1, 1}, {2, 0, 2, 2}, {2, 1, 1, 2}, {2, 2, 0, 1},
                          {4, 1, 3, 4}, {4, 6, 0, 0}, {0, 0, 1, 1},  {-3, 0, 1, 1}};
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

TEST(PrefetchBudget, TheProcessHasTheCoresOfItsAffinity) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(PrefetchBudget::process().cores(), std::max(CPU_COUNT(&set), 1));
    EXPECT_EQ(&PrefetchBudget::process(), &PrefetchBudget::process());
}

}  // namespace
