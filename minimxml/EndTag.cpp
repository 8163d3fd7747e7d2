#include "minimxml/EndTag.hpp"

#include <limits>
#include <string>

namespace kavro {
namespace minimxml {

bool skipPastEndTag(std::istream& is, std::string_view name) {
    using traits = std::char_traits<char>;
    std::streambuf* in = is.rdbuf();
    if (!is || !in) {
        is.setstate(std::ios_base::failbit);
        return false;
    }
    const std::string tag = "/" + std::string(name);
    const auto eof = [](traits::int_type c) { return traits::eq_int_type(c, traits::eof()); };
    for (;;) {
        // To just past the next '<', searching the buffer a block at a time.
        is.ignore(std::numeric_limits<std::streamsize>::max(), '<');
        if (!is || is.eof()) break;
        // Then exactly the bytes of "/name", blanks and the '>': a byte that does not fit
        // is left for the next search (it may be the '<' of the end tag).
        std::size_t matched = 0;
        traits::int_type c = in->sgetc();
        while (matched < tag.size() && !eof(c) && traits::to_char_type(c) == tag[matched]) {
            ++matched;
            c = in->snextc();
        }
        if (matched < tag.size()) {
            if (eof(c)) break;
            continue;
        }
        while (!eof(c) && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) c = in->snextc();
        if (eof(c)) break;
        if (c == '>') {
            in->sbumpc();
            return true;
        }
        // "</namex": another element's end tag.
    }
    is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return false;
}

}  // namespace minimxml
}  // namespace kavro
