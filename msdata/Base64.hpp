// Base64 decoding of peak-array text: a byte table for groups and padding, SSSE3 and
// AVX2 block decoders for runs of alphabet characters, chosen once at run time.
#pragma once
#include <cstddef>

namespace kavro {
namespace msdata {
namespace base64 {

// The rules of both functions: XML white space (space, tab, CR, LF) anywhere in the text
// is skipped; the other characters form groups of four, each yielding three bytes (the
// last group may be shorter, and still yields three) less one per "=" in it, at most
// three. "=" may only end the text: a character after it, or any character outside the
// alphabet, throws std::runtime_error
//   "[base64::decode()] Invalid character 0x21 at position 17." or
//   "[base64::decode()] Character 0x41 at position 17 follows padding."
// (two hex digits, upper case; the position counts bytes from the start of the text).

// What a check of a whole text found.
struct Checked {
    std::size_t size = 0;   // bytes the text decodes to
    std::size_t white = 0;  // white-space characters in it
    std::size_t pads = 0;   // "=" characters, all at its end
};

// Checks the whole text (SIMD over runs of alphabet characters).
Checked check(const char* text, std::size_t n);

// Number of bytes `n` characters decode to: check(text, n).size.
std::size_t decodedSize(const char* text, std::size_t n);

// Decodes `n` characters into `out`, which holds exactly `size` = decodedSize(text, n)
// bytes (never more are written).
void decode(const char* text, std::size_t n, unsigned char* out, std::size_t size);

// The same for a text whose check() gave `checked`: text without white space is
// decoded in blocks without classifying its characters a second time.
void decode(const char* text, std::size_t n, unsigned char* out, const Checked& checked);

}  // namespace base64
}  // namespace msdata
}  // namespace kavro
