/*
 * Collects a check's findings into a borrowed CheckReport, capping the problems kept per code and
 * summing checked counts by name.
 */
#include "summary/check/CheckLog.hpp"

#include <utility>

namespace kavro {
namespace summary {

void CheckLog::add(CheckProblem problem) {
    // Counted even past the cap: with a cap of 100, the 101st problem of a code only raises
    // omittedProblems.
    std::size_t& seen = perCode_[problem.code];
    if (++seen > kMaxProblemsPerCode) {
        ++report_.omittedProblems;
        return;
    }
    report_.problems.push_back(std::move(problem));
}

void CheckLog::add(const std::string& code, CheckSeverity severity, const std::string& message,
                   std::int64_t offset, std::int64_t spectrumIndex, const std::string& spectrumId) {
    CheckProblem p;
    p.code = code;
    p.severity = severity;
    p.message = message;
    p.offset = offset;
    p.spectrumIndex = spectrumIndex;
    p.spectrumId = spectrumId;
    add(std::move(p));
}

void CheckLog::count(const std::string& what, std::int64_t n) {
    // A linear search keeps checked in first-seen order; a new name goes to the end.
    for (auto& entry : report_.checked)
        if (entry.first == what) {
            entry.second += n;
            return;
        }
    report_.checked.emplace_back(what, n);
}

}  // namespace summary
}  // namespace kavro
