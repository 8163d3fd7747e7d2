#include "minimxml/XmlName.hpp"

#include <cstdint>

#include "minimxml/ByteClasses.hpp"

namespace kavro {
namespace minimxml {

namespace {

struct Range {
    std::uint32_t first, last;
};

// Characters beyond ASCII that may begin a name.
constexpr Range kStartRanges[] = {
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},
    {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF},
    {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};
// Characters beyond ASCII that may only continue one.
constexpr Range kMoreRanges[] = {{0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

template <std::size_t N>
bool inRanges(std::uint32_t c, const Range (&ranges)[N]) {
    for (const Range& r : ranges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

// Decodes the UTF-8 sequence at name[i], advancing i; false when it is not well formed.
bool decode(std::string_view name, std::size_t& i, std::uint32_t& c) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    std::size_t more;
    std::uint32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, min = 0x80, c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, min = 0x800, c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, min = 0x10000, c = lead & 0x07u;
    } else {
        return false;  // a continuation byte, an overlong lead or beyond U+10FFFF
    }
    if (name.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
        const unsigned char b = static_cast<unsigned char>(name[i + k]);
        if ((b & 0xC0u) != 0x80u) return false;
        c = (c << 6) | (b & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
    return true;
}

}  // namespace

bool isXmlName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        const char ch = name[i];
        if (!bytes::is(ch, bytes::kNonAscii)) {
            if (!bytes::is(ch, i == 0 ? bytes::kNameStart : bytes::kNameChar)) return false;
            ++i;
            continue;
        }
        const bool first = i == 0;
        std::uint32_t c = 0;
        if (!decode(name, i, c)) return false;
        if (!inRanges(c, kStartRanges) && (first || !inRanges(c, kMoreRanges))) return false;
    }
    return true;
}

}  // namespace minimxml
}  // namespace kavro
