// One 256-entry table of byte classes for the parser's scans: one load and one AND per
// byte instead of chains of comparisons.
#pragma once
#include <cstddef>
#include <initializer_list>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kavro {
namespace minimxml {
namespace bytes {

enum : unsigned char {
    kBlank = 1,           // space, tab, newline, carriage return: what the parser trims and skips
    kSpace = 2,           // kBlank plus vertical tab and form feed (isspace in the C locale)
    kHex = 4,             // 0-9, a-f, A-F
    kBlankOrEquals = 8,   // kBlank and `=`: where an attribute name ends
    kBlankOrSlash = 16,   // kBlank and `/`: where an element name ends
    kNameStart = 32,      // ASCII that may begin an XML name: letters, `_`, `:`
    kNameChar = 64,       // ASCII that may continue one: kNameStart, digits, `-`, `.`
    kNonAscii = 128       // 0x80-0xFF: part of a multi-byte UTF-8 sequence
};

struct Table {
    unsigned char of[256];
};

constexpr Table makeTable() {
    Table c{};
    for (char blank : {' ', '\t', '\n', '\r'})
        c.of[static_cast<unsigned char>(blank)] = kBlank | kSpace | kBlankOrEquals | kBlankOrSlash;
    c.of[static_cast<unsigned char>('\v')] = kSpace;
    c.of[static_cast<unsigned char>('\f')] = kSpace;
    for (int ch = '0'; ch <= '9'; ++ch) c.of[ch] |= kHex | kNameChar;
    for (int ch = 'a'; ch <= 'z'; ++ch) c.of[ch] |= kNameStart | kNameChar;
    for (int ch = 'A'; ch <= 'Z'; ++ch) c.of[ch] |= kNameStart | kNameChar;
    for (int ch = 'a'; ch <= 'f'; ++ch) c.of[ch] |= kHex;
    for (int ch = 'A'; ch <= 'F'; ++ch) c.of[ch] |= kHex;
    for (char ch : {'_', ':'}) c.of[static_cast<unsigned char>(ch)] |= kNameStart | kNameChar;
    for (char ch : {'-', '.'}) c.of[static_cast<unsigned char>(ch)] |= kNameChar;
    c.of[static_cast<unsigned char>('=')] |= kBlankOrEquals;
    c.of[static_cast<unsigned char>('/')] |= kBlankOrSlash;
    for (int ch = 0x80; ch <= 0xFF; ++ch) c.of[ch] |= kNonAscii;
    return c;
}

inline constexpr Table kTable = makeTable();

inline bool is(char c, unsigned char kind) { return kTable.of[static_cast<unsigned char>(c)] & kind; }
inline bool isBlank(char c) { return is(c, kBlank); }

#ifdef __SSE2__
// Bit k set where p[k] is a blank, for the sixteen bytes at p.
inline int blankMask16(const char* p) {
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, space), _mm_cmpeq_epi8(b, tab)),
                                          _mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr))));
}
#endif

}  // namespace bytes
}  // namespace minimxml
}  // namespace kavro
