/*
 * Builds XML and URI text. A 256-entry flag table marks markup characters, control bytes and
 * non-ASCII bytes. isPlain() uses it to tell whether text can go out as it is. appendEscaped()
 * copies runs of unflagged bytes whole and rewrites the flagged ones: markup as entities, tab,
 * newline and carriage return as character references, well-formed UTF-8 as it stands, and
 * anything else as U+FFFD. The URI helpers percent-encode bytes outside a fixed set, and
 * locationUri() turns a Windows drive path into a file URI.
 */
#include "msdata/writer/XmlText.hpp"

#include <cstring>

namespace kavro {
namespace msdata {
namespace xml {

namespace {

// What a byte asks of the escaper: 0 copy, 1 escape or check (markup, control, non-ASCII).
struct ByteTable {
    unsigned char special[256];
};

constexpr ByteTable makeByteTable() {
    ByteTable t{};
    for (unsigned c = 0; c < 0x20; ++c) t.special[c] = 1;
    for (unsigned c = 0x7F; c < 256; ++c) t.special[c] = 1;
    t.special[0x7F] = 0;  // DEL is allowed (discouraged, but a character of XML 1.0)
    for (char c : {'&', '<', '>', '"'}) t.special[static_cast<unsigned char>(c)] = 1;
    return t;
}

constexpr ByteTable kBytes = makeByteTable();

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence of an XML character at p (lead byte >= 0x80),
// 0 when the bytes there are not one.
std::size_t utf8Length(const unsigned char* p, std::size_t left) {
    const unsigned c = p[0];
    std::size_t n;
    std::uint32_t cp;
    // Lead bytes 0xC0, 0xC1 and above 0xF4 are rejected here, since they start only overlong or
    // out-of-range sequences.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (left < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong and rejected.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;  // overlong, too large
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;                                           // surrogates
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;                                           // not XML characters
    return n;
}

}  // namespace

bool isPlain(std::string_view text) {
    for (unsigned char c : text)
        if (kBytes.special[c]) return false;
    return true;
}

void appendEscaped(std::string& out, std::string_view text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t run = 0, i = 0;
    while (i < n) {
        if (!kBytes.special[p[i]]) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        const unsigned c = p[i];
        std::size_t used = 1;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // These three are written as references so that attribute values keep them rather than
        // having them normalised to spaces.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (c >= 0x80 && (used = utf8Length(p + i, n - i)) != 0) {
                out.append(text.data() + i, used);
            } else {
                // Only the bad byte is replaced; scanning resumes at the next byte. Example: C3
                // followed by 'x' gives U+FFFD and then 'x'.
                used = 1;
                out += kReplacement;
            }
        }
        i += used;
        run = i;
    }
    out.append(text.data() + run, n - run);
}

std::string uriText(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    // '%' is in the allowed set, so an existing escape such as "%20" passes through unchanged.
    static const char allowed[] = "-._~:/?#[]@!$&'()*+,;=%";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c && std::strchr(allowed, c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string locationUri(std::string_view location) {
    std::string_view rest = location;
    const bool file = rest.compare(0, 7, "file://") == 0;
    if (file) rest.remove_prefix(7);
    const bool drive = rest.size() >= 2 && rest[1] == ':' &&
                       ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    if (!drive) return uriText(location);
    std::string path(rest);
    for (char& c : path)
        if (c == '\\') c = '/';
    return uriText("file:///" + path);
}

void appendUnsigned(std::string& out, std::uint64_t v) {
    // Twenty digits hold the largest uint64_t; the do-while writes "0" for zero.
    char digits[20];
    int k = 20;
    do {
        digits[--k] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    out.append(digits + k, 20 - k);
}

}  // namespace xml
}  // namespace msdata
}  // namespace kavro
