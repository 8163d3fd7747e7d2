// Base64 decoding of peak-array text: a byte table for groups and padding, SSSE3 and
// AVX2 block decoders for runs of alphabet characters, chosen once at run time.
#pragma once
#include <cstddef>

namespace kavro {
namespace msdata {
namespace base64 {

// Number of bytes `n` characters decode to: three per group of four characters (the
// last group may be shorter, and still yields three), less one per "=" in a group, at
// most three per group.
std::size_t decodedSize(const char* text, std::size_t n);

// Decodes `n` characters into `out`, which holds exactly `size` = decodedSize(text, n)
// bytes. Characters outside the alphabet (blanks and line breaks too) count as zero; a
// "=" anywhere in a group counts as padding. Never fails.
void decode(const char* text, std::size_t n, unsigned char* out, std::size_t size);

}  // namespace base64
}  // namespace msdata
}  // namespace kavro
