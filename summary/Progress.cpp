/*
 * Implements the polling side of Progress. tell() stamps the time and asks the listener; a false
 * answer or a thrown exception sets the cancel flag, which poll() and finish() turn into
 * Cancelled.
 */
#include "summary/Progress.hpp"

#include <utility>

namespace kavro {
namespace summary {

Progress::Progress(Listener listener, std::chrono::milliseconds interval)
    : listener_(std::move(listener)), interval_(interval) {}

void Progress::tell() {
    // The stamp is taken before the listener runs, so the interval counts from the start of each
    // call.
    last_ = std::chrono::steady_clock::now();
    told_ = true;
    if (!listener_) return;
    bool goOn = false;
    try {
        goOn = listener_(done(), total());
    } catch (...) {
        cancel();
        throw;
    }
    if (!goOn) cancel();
}

void Progress::poll() {
    if (!told_ || std::chrono::steady_clock::now() - last_ >= interval_) tell();
    if (cancelled()) throw Cancelled();
}

void Progress::finish() {
    tell();
    if (cancelled()) throw Cancelled();
}

}  // namespace summary
}  // namespace kavro
