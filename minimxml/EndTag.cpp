#include "minimxml/EndTag.hpp"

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
    const std::string tag = "</" + std::string(name);
    std::size_t matched = 0;  // bytes of tag matched by the last bytes read
    // Byte by byte from the buffer's get area (inline, no call per byte while it holds
    // data), so that exactly the bytes up to the '>' are consumed.
    for (traits::int_type c = in->sbumpc(); !traits::eq_int_type(c, traits::eof()); c = in->sbumpc()) {
        const char ch = traits::to_char_type(c);
        if (matched == tag.size()) {
            if (ch == '>') return true;
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
            matched = 0;  // "</namex": another element's end tag
        }
        if (ch == tag[matched])
            ++matched;
        else
            matched = ch == '<' ? 1 : 0;
    }
    is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return false;
}

}  // namespace minimxml
}  // namespace kavro
