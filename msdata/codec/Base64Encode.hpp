// Base64 encoding of peak-array bytes (RFC 4648, standard alphabet, "=" padding, no line
// breaks), as mzML's binary elements hold them.
#pragma once
#include <cstddef>

namespace kavro {
namespace msdata {
namespace base64 {

// Characters the base64 text of `size` bytes has: 4 for every 3 bytes begun.
constexpr std::size_t encodedSize(std::size_t size) { return (size + 2) / 3 * 4; }

// Writes the text of the `size` bytes at `data` to `out`, exactly encodedSize(size)
// characters (no terminating NUL). `data` and `out` must not overlap.
void encode(const unsigned char* data, std::size_t size, char* out);

}  // namespace base64
}  // namespace msdata
}  // namespace kavro
