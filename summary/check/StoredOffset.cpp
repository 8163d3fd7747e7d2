#include "summary/check/StoredOffset.hpp"

#include <cstdint>

namespace kavro {
namespace summary {

StoredOffset StoredOffset::read(std::string_view text) {
    StoredOffset r;
    if (text.empty()) return r;
    constexpr std::int64_t kMax = INT64_MAX;
    std::int64_t v = 0;
    bool huge = false;
    for (char c : text) {
        if (c < '0' || c > '9') return r;
        const int d = c - '0';
        if (huge || v > (kMax - d) / 10)
            huge = true;
        else
            v = v * 10 + d;
    }
    r.kind = huge ? Huge : Number;
    r.value = huge ? -1 : v;
    return r;
}

Landing landing(std::int64_t offset, std::int64_t element, std::int64_t blankFrom) {
    if (offset == element) return Landing::Exact;
    if (blankFrom >= 0 && offset >= blankFrom && offset < element) return Landing::Early;
    return Landing::Elsewhere;
}

std::string bytesText(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace summary
}  // namespace kavro
