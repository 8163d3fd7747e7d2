/*
 * Keeps the process-wide reader count in a function-local atomic with relaxed ordering, since the
 * count only feeds the coreLeft() heuristic. Cores come from the process's CPU affinity through
 * sched_getaffinity, then hardware_concurrency, then 1.
 */
#include "summary/ReadingThreads.hpp"

#include <atomic>
#include <thread>

#include <sched.h>

namespace kavro {
namespace summary {

namespace {

std::atomic<int>& readers() {
    static std::atomic<int> count{0};
    return count;
}

int countCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

void ReadingThreads::arrive() { readers().fetch_add(1, std::memory_order_relaxed); }

void ReadingThreads::leave() { readers().fetch_sub(1, std::memory_order_relaxed); }

ReadingThreads::Scope::Scope() { arrive(); }

ReadingThreads::Scope::~Scope() { leave(); }

int ReadingThreads::now() { return readers().load(std::memory_order_relaxed); }

int ReadingThreads::cores() {
    // Counted once at the first call, so later changes to the affinity are not seen.
    static const int n = countCores();
    return n;
}

}  // namespace summary
}  // namespace kavro
