/*
 * Reads a stored offset from its text as a plain decimal, decides where that offset would put a
 * reader that seeks to it, relative to an element's start tag, and logs index-offset findings from
 * both. reportIndexOffset ties them together: it reads the text, then bounds it against the
 * content size, then checks that the element exists, and only then judges the landing.
 */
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
    // Only digits are accepted: no sign, blank or other character, though leading zeros pass; an
    // empty text has already been returned as NotANumber.
    for (char c : text) {
        if (c < '0' || c > '9') return r;
        const int d = c - '0';
        // v > (kMax - d) / 10 holds exactly when v * 10 + d would pass INT64_MAX; the digits after
        // that are still scanned, so "9223372036854775808" is Huge but "99999999999999999999x" is
        // NotANumber.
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
    // Early needs a known blankFrom: with element 500 and blankFrom 496, offset 498 is Early (2
    // bytes short), while 495 or 501 is Elsewhere.
    if (blankFrom >= 0 && offset >= blankFrom && offset < element) return Landing::Early;
    return Landing::Elsewhere;
}

std::string bytesText(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

void reportIndexOffset(CheckLog& log, const char* attribute, const char* element, const std::string& text,
                       std::int64_t at, std::int64_t elementPosition, std::int64_t blankFrom,
                       std::int64_t contentBytes) {
    const StoredOffset offset = StoredOffset::read(text);
    const std::string gives = std::string("the ") + attribute + " gives " + text;
    if (offset.kind == StoredOffset::NotANumber) {
        log.add("index-offset", CheckSeverity::Error,
                std::string("the ") + attribute + " \"" + text + "\" is not a number", at);
    } else if (offset.kind == StoredOffset::Huge || offset.value >= contentBytes) {
        log.add("index-offset", CheckSeverity::Error,
                gives + ", beyond the end of the content (" + bytesText(contentBytes) + ")", at);
    } else if (elementPosition < 0) {
        log.add("index-offset", CheckSeverity::Error, gives + ", but the document has no " + element, at);
    } else {
        switch (landing(offset.value, elementPosition, blankFrom)) {
        // Exact is the one case that logs nothing.
        case Landing::Exact: break;
        case Landing::Early:
            log.add("index-offset", CheckSeverity::Warning,
                    gives + ", " + bytesText(elementPosition - offset.value) + " before the " + element + " at " +
                        std::to_string(elementPosition) +
                        ", in the blanks before it: readers that seek exactly fail there",
                    at);
            break;
        case Landing::Elsewhere:
            log.add("index-offset", CheckSeverity::Error,
                    gives + ", but the " + element + " begins at " + std::to_string(elementPosition), at);
            break;
        }
    }
}

}  // namespace summary
}  // namespace kavro
