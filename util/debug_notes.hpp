// Lines told by gzip_index_options::debug while a file opens, from whichever thread:
// the first few are kept for the front end to hand to its own log once the open returns.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kavro {
namespace util {

class DebugNotes {
public:
    static constexpr std::size_t kMostLines = 16;  // later lines are dropped

    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.size() < kMostLines) lines_.push_back(line);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(lines_);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace util
}  // namespace kavro
