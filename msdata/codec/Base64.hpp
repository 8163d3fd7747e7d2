// Base64 decoding of peak-array text: a byte table for groups and padding, SSSE3 and
// AVX2 block decoders for runs of alphabet characters, chosen once at run time.
#pragma once
#include <cstddef>

namespace kavro {
namespace msdata {
namespace base64 {

// The rules: XML white space (space, tab, CR, LF) anywhere in the text is skipped; the
// other characters form groups of four, each yielding three bytes less one per "=" in
// it, at most three. "=" may only end the text: a character after it, or any character
// outside the alphabet, makes decodedSize() throw util::malformed_data_error
//   "[base64::decode()] Invalid character 0x21 at position 17." or
//   "[base64::decode()] Character 0x41 at position 17 follows padding."
// (two hex digits, upper case; the position counts bytes from the start of the text),
// and so does a count of other characters that is no multiple of four (a character
// lost, or turned into white space):
//   "[base64::decode()] 43 characters besides white space: not a whole number of groups
//   of four."

// Bytes clean text (alphabet characters, then only "=") of `n` characters decodes to,
// `n` a multiple of four.
std::size_t cleanSize(const char* text, std::size_t n);

// Decodes clean text in one pass into exactly `size` = cleanSize(text, n) bytes at `out`;
// false, `out` partly written, for other text (or `n` no multiple of four), which takes
// decodedSize() and decode().
bool decodeClean(const char* text, std::size_t n, unsigned char* out, std::size_t size);

// Bytes any text decodes to; checks the whole text, so it throws before a byte is written.
std::size_t decodedSize(const char* text, std::size_t n);

// Decodes `n` characters into exactly `size` = decodedSize(text, n) bytes at `out`.
void decode(const char* text, std::size_t n, unsigned char* out, std::size_t size);

}  // namespace base64
}  // namespace msdata
}  // namespace kavro
