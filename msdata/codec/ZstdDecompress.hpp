// Bounded decompression of Zstandard frames held in memory, for compressed peak arrays.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

// Appends to `out` the content of every Zstandard frame at `data`, one after the other
// until the `size` bytes are used up (skippable frames are passed over); a frame may
// leave its content size unrecorded. The output never exceeds `limit` bytes in all, and
// nothing is allocated by a size a frame claims: a frame whose recorded content size
// does not fit, or whose window is larger than both 2 MiB and `limit` (or than 128 MiB),
// is refused before
// it is decoded. Throws util::malformed_data_error (offset unknown):
// "[BinaryDataEncoder::decode()] zstd data larger than the array's declared length." when
// the output would pass `limit`, "[BinaryDataEncoder::decode()] Truncated zstd frame."
// when the input ends inside a frame, and "[BinaryDataEncoder::decode()] Corrupt zstd
// data: REASON." for anything the decoder refuses (REASON is its own text). On error
// `out` keeps what it held before.
void decompressZstd(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit);

}  // namespace msdata
}  // namespace kavro
