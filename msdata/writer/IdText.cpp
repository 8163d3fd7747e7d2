#include "msdata/writer/IdText.hpp"

namespace kavro {
namespace msdata {
namespace xml {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Length of the well-formed UTF-8 sequence at p of a character from U+00C0 up (the
// letters of other scripts a name may hold), 0 otherwise.
std::size_t nameCharacterLength(const unsigned char* p, std::size_t left) {
    const unsigned c = p[0];
    std::size_t n;
    std::uint32_t cp;
    if (c >= 0xC3 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF3) n = 4, cp = c & 0x07;
    else return 0;
    if (left < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, the symbols and punctuation of U+2000-U+2FFF, surrogates and the
    // private and special areas are no name characters.
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7 || (n == 3 && cp < 0x800) || (cp >= 0x2000 && cp <= 0x2FFF) ||
        (cp >= 0xD800 && cp <= 0xF8FF) || cp >= 0xFFF0 || (n == 4 && (cp < 0x10000 || cp > 0xEFFFF)))
        return 0;
    return n;
}

}  // namespace

std::string xmlName(std::string_view id) {
    std::string out;
    out.reserve(id.size() + 1);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(id.data());
    for (std::size_t i = 0; i < id.size();) {
        if (isNameAscii(p[i])) {
            if (out.empty() && !((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z') || p[i] == '_'))
                out += '_';
            out += static_cast<char>(p[i++]);
            continue;
        }
        const std::size_t n = p[i] >= 0x80 ? nameCharacterLength(p + i, id.size() - i) : 0;
        if (n) {
            out.append(id.data() + i, n);
            i += n;
        } else {
            out += '_';
            ++i;
        }
    }
    if (out.empty()) out = "_";
    return out;
}

bool isNativeId(std::string_view id) {
    if (id.empty()) return false;
    std::size_t i = 0;
    while (true) {
        // One pair: non-blank text with an '=' that has text before and after it.
        const std::size_t start = i;
        while (i < id.size() && !isSpace(id[i])) ++i;
        const std::string_view pair = id.substr(start, i - start);
        const std::size_t eq = pair.find('=', 1);
        if (eq == std::string_view::npos || eq + 1 >= pair.size()) return false;
        if (i == id.size()) return true;
        if (id[i] != ' ' || i + 1 == id.size() || isSpace(id[i + 1])) return false;
        ++i;
    }
}

std::string nativeId(std::string_view id, std::size_t position) {
    if (isNativeId(id)) return std::string(id);
    if (id.empty()) return "index=" + std::to_string(position);
    bool digits = true;
    for (char c : id) digits = digits && c >= '0' && c <= '9';
    if (digits) return "scan=" + std::string(id);
    std::string out = "id=";
    for (char c : id) out += isSpace(c) ? '_' : c;
    return out;
}

}  // namespace xml
}  // namespace msdata
}  // namespace kavro
