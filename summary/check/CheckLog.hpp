// Where a file check collects its findings: problems kept up to a cap per code, and the
// counts of what was checked, into a CheckReport.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "summary/check/CheckReport.hpp"

namespace kavro {
namespace summary {

class CheckLog {
public:
    explicit CheckLog(CheckReport& report) : report_(report) {}

    // Records a problem; past kMaxProblemsPerCode of its code it is only counted.
    void add(CheckProblem problem);
    void add(const std::string& code, CheckSeverity severity, const std::string& message,
             std::int64_t offset = -1, std::int64_t spectrumIndex = -1, const std::string& spectrumId = "");
    // Adds n to the count of a checked item (created at the end of the order when new).
    void count(const std::string& what, std::int64_t n = 1);
    // Whether a problem of this code was recorded.
    bool has(const std::string& code) const { return perCode_.count(code) != 0; }

    CheckReport& report() { return report_; }

private:
    CheckReport& report_;
    std::map<std::string, std::size_t> perCode_;  // problems seen per code
};

}  // namespace summary
}  // namespace kavro
