// An offset a document stores for one of its elements (an entry of its trailing index,
// the offset of the index itself), read from its text and judged against where the
// element begins.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "summary/check/CheckLog.hpp"

namespace kavro {
namespace summary {

struct StoredOffset {
    enum Kind {
        NotANumber,  // not all decimal digits (or empty)
        Number,      // value holds it
        Huge         // digits beyond any signed 64-bit offset: past the end of any file
    };
    Kind kind = NotANumber;
    std::int64_t value = -1;

    static StoredOffset read(std::string_view text);
};

// Where an offset leads a reader that seeks to it and reads the next start tag.
enum class Landing {
    Exact,     // the element's `<`
    Early,     // the blanks before the element (after the markup before it)
    Elsewhere  // anywhere else
};

// element: where the element's `<` stands; blankFrom: where the blanks before it begin,
// -1 when unknown.
Landing landing(std::int64_t offset, std::int64_t element, std::int64_t blankFrom);

// "N bytes" / "1 byte".
std::string bytesText(std::int64_t n);

// Reports, as "index-offset", what is wrong with the offset `attribute` (written `text`,
// found at byte `at`) stores for its `element`: not a number, beyond the content's
// `contentBytes`, no such element (elementPosition < 0), or not at its start tag (in the
// blanks before it from blankFrom: a warning).
void reportIndexOffset(CheckLog& log, const char* attribute, const char* element, const std::string& text,
                       std::int64_t at, std::int64_t elementPosition, std::int64_t blankFrom,
                       std::int64_t contentBytes);

}  // namespace summary
}  // namespace kavro
