// The two-thread loop of a conversion: positions written in order, each once, whichever
// thread read it; reading shared by both threads when the budget gives a helper; a
// reading failure thrown in its turn after every earlier position is written; a failure
// of the caller's poll or of a write stopping both threads.
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/OrderedLoop.hpp"

using namespace kavro;

namespace {

struct LoopRun {
    std::vector<std::size_t> written;
    std::atomic<int> readBy[2] = {{0}, {0}};
    std::string failure;
};

void runLoop(LoopRun& run, std::size_t count, int cores, std::size_t failAt, bool helperReads, bool failPoll = false) {
    util::PrefetchBudget budget(cores);
    util::PrefetchBudget::Reader reading(budget);
    convert::LoopSteps steps;
    steps.exists = [count](std::size_t i, int) { return i < count; };
    steps.read = [&](std::size_t i, int thread, convert::LoopItem& item, msdata::EncodeScratch&) {
        ++run.readBy[thread];
        item.id = std::to_string(i);
        if (i == failAt) item.error = std::make_exception_ptr(std::runtime_error("bad " + item.id));
    };
    steps.write = [&](std::size_t i, convert::LoopItem& item) {
        if (item.error) std::rethrow_exception(item.error);
        EXPECT_EQ(item.id, std::to_string(i));
        run.written.push_back(i);
    };
    int polls = 0;
    steps.poll = [&] {
        if (failPoll && ++polls == 100) throw std::runtime_error("stopped");
    };
    steps.helperReads = helperReads;
    try {
        convert::runOrderedLoop(3, steps, budget);
    } catch (const std::runtime_error& e) {
        run.failure = e.what();
    }
}

}  // namespace

TEST(OrderedLoop, WritesEveryPositionOnceInOrder) {
    struct Case {
        const char* label;
        int cores;
        bool helperReads;
    };
    for (const Case& c : {Case{"one core: the caller alone", 1, true}, Case{"two cores, both read", 2, true},
                          Case{"two cores, the helper only writes", 2, false}}) {
        SCOPED_TRACE(c.label);
        LoopRun run;
        runLoop(run, 5003, c.cores, SIZE_MAX, c.helperReads);
        EXPECT_EQ(run.failure, "");
        ASSERT_EQ(run.written.size(), 5000u);
        for (std::size_t k = 0; k < run.written.size(); ++k) ASSERT_EQ(run.written[k], k + 3);
        EXPECT_EQ(run.readBy[0] + run.readBy[1], 5000);
        if (!c.helperReads || c.cores == 1) {
            EXPECT_EQ(run.readBy[1], 0);
        }
    }
}

TEST(OrderedLoop, AFailureStopsBothThreads) {
    LoopRun reading;
    runLoop(reading, 5003, 2, 2000, true);
    EXPECT_EQ(reading.failure, "bad 2000");
    ASSERT_EQ(reading.written.size(), 1997u);  // 3 .. 1999
    EXPECT_EQ(reading.written.back(), 1999u);
    LoopRun polled;
    runLoop(polled, 1000000, 2, SIZE_MAX, true, true);
    EXPECT_EQ(polled.failure, "stopped");
    EXPECT_LT(polled.written.size(), 1000000u - 3);
}
