/*
 * Tests whether a filter sets anything and renders each filter that is given as one text for the
 * written document's data processing.
 */
#include "convert/SpectrumFilter.hpp"

#include <sstream>

namespace kavro {
namespace convert {

namespace {

// 15 significant digits, so 60.5 prints as "60.5" and 120 as "120".
std::string number(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

template <class T>
std::string joined(const std::vector<T>& values) {
    std::ostringstream s;
    for (std::size_t i = 0; i < values.size(); ++i) s << (i ? ", " : "") << values[i];
    return s.str();
}

}  // namespace

bool SpectrumFilter::empty() const {
    // A predicate alone makes the filter non-empty.
    return !first && !last && !fromSeconds && !toSeconds && msLevels.empty() && ids.empty() && scanNumbers.empty() &&
           !predicate;
}

std::vector<std::string> SpectrumFilter::describe() const {
    std::vector<std::string> out;
    // Open ends read as 0 and "the last": first 5 alone gives "spectrum positions 5 to the last".
    if (first || last)
        out.push_back("spectrum positions " + (first ? std::to_string(*first) : std::string("0")) + " to " +
                      (last ? std::to_string(*last) : std::string("the last")));
    if (fromSeconds || toSeconds)
        out.push_back("scan start time " + (fromSeconds ? number(*fromSeconds) : std::string("0")) + " to " +
                      (toSeconds ? number(*toSeconds) + " s" : std::string("the end")));
    if (!msLevels.empty()) out.push_back("MS levels " + joined(msLevels));
    // Ids are counted, not listed.
    if (!ids.empty()) out.push_back(std::to_string(ids.size()) + " native ids");
    if (!scanNumbers.empty()) out.push_back("scan numbers " + joined(scanNumbers));
    if (predicate) out.push_back("a predicate of the caller");
    return out;
}

}  // namespace convert
}  // namespace kavro
