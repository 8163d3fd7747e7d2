#include "util/prefetch_budget.hpp"

#include <thread>
#include <utility>

#include <sched.h>

namespace kavro {
namespace util {

namespace {

// The cores this process may run on (its CPU affinity), at least 1.
int affinityCores() {
    cpu_set_t set;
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
        if (taken + budget.readers() >= budget.cores_) return;
    } while (!budget.helpers_.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
    budget_ = &budget;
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
    if (budget_) std::exchange(budget_, nullptr)->helpers_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace util
}  // namespace kavro
