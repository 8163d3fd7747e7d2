// The byte shuffle of binary data arrays: N values of W bytes stored as W planes of N
// bytes, plane i holding byte i (from the least significant) of every value.
#pragma once
#include <cstddef>

namespace kavro {
namespace msdata {

// Writes to `out` the `size` bytes at `in` unshuffled with values of `width` bytes:
// out[j * width + i] = in[i * n + j] for n = size / width values. Width 1 copies. `in`
// and `out` must not overlap. Throws util::malformed_data_error (offset unknown)
// "[BinaryDataEncoder::decode()] Byte-shuffled array of S bytes is not a whole number of
// W-byte values." when size is not a multiple of width; nothing is written then.
void unshuffleBytes(const unsigned char* in, std::size_t size, std::size_t width, unsigned char* out);

// The inverse, for writing: out[i * n + j] = in[j * width + i]. `size` must be a multiple
// of `width` (std::invalid_argument otherwise); `in` and `out` must not overlap.
void shuffleBytes(const unsigned char* in, std::size_t size, std::size_t width, unsigned char* out);

}  // namespace msdata
}  // namespace kavro
