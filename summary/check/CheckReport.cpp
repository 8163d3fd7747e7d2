/*
 * Reads a finished report: whether any kept problem is an error, a checked count by name, and
 * severity names.
 */
#include "summary/check/CheckReport.hpp"

namespace kavro {
namespace summary {

bool CheckReport::hasErrors() const {
    for (const CheckProblem& p : problems)
        if (p.severity == CheckSeverity::Error) return true;
    return false;
}

std::int64_t CheckReport::count(const std::string& what) const {
    for (const auto& c : checked)
        if (c.first == what) return c.second;
    return 0;
}

const char* severityName(CheckSeverity severity) {
    switch (severity) {
    case CheckSeverity::Error: return "ERROR";
    case CheckSeverity::Warning: return "WARNING";
    case CheckSeverity::Info: return "INFO";
    }
    // A value outside the three enumerators reads as ERROR.
    return "ERROR";
}

}  // namespace summary
}  // namespace kavro
