// Progress and cancelling of long work (a scan of every spectrum header, an ion
// chromatogram over a large file, a check of a whole file): the workers count what they
// have done from any thread, and the thread that started the work polls, which tells a
// listener at most once per interval and raises Cancelled once the work is cancelled.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace kavro {
namespace summary {

// Raised in the thread that started the work when it was cancelled; nothing the work
// made is kept, and the work may be started again.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("[Progress] The work was cancelled.") {}
};

// Raised at once by a call that would wait for work its own thread is doing: a call from
// the progress listener of that work (a time lookup while the time index is built). A
// misuse by the caller, never caused by a file.
class CalledFromProgress : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Progress {
public:
    // Told the items done and their total (0 while the total is not known); returns
    // false to cancel the work. Called in the thread that polls, never concurrently.
    using Listener = std::function<bool(std::uint64_t done, std::uint64_t total)>;
    static constexpr std::chrono::milliseconds kInterval{250};

    // listener may be empty: the work can still be cancelled through cancel().
    explicit Progress(Listener listener = Listener(), std::chrono::milliseconds interval = kInterval);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // From any thread.
    void setTotal(std::uint64_t total) { total_.store(total, std::memory_order_relaxed); }
    void advance(std::uint64_t items = 1) { done_.fetch_add(items, std::memory_order_relaxed); }
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    std::uint64_t total() const { return total_.load(std::memory_order_relaxed); }

    // From the thread that started the work: tells the listener when the interval has
    // passed since it was last told (or never was), then raises Cancelled when the work
    // is cancelled. A listener's exception passes through and cancels the work.
    void poll();
    // The same, telling the listener now whatever the interval (the end of the work).
    void finish();

private:
    void tell();

    Listener listener_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point last_;
    bool told_ = false;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> cancelled_{false};
};

// poll() and advance() on a Progress that may be absent.
inline void poll(Progress* progress) {
    if (progress) progress->poll();
}
inline void advance(Progress* progress, std::uint64_t items = 1) {
    if (progress) progress->advance(items);
}

}  // namespace summary
}  // namespace kavro
