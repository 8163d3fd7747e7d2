// Bounded decompression of Zstandard frames held in memory, for compressed peak arrays.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

// Appends to `out` the content of every Zstandard frame at `data`, one after the other
// until the `size` bytes are used up (skippable frames are passed over); a frame may
// leave its content size unrecorded. The output never exceeds `limit` bytes in all. A
// size a frame records is refused before decoding when it passes `limit`, and trusted
// for an allocation only up to 16 times the frame's own length plus 64 KiB; a window
// larger than both 2 MiB and `limit` (or than 128 MiB) is refused. Throws
// util::malformed_data_error (offset unknown): "[BinaryDataEncoder::decode()] zstd data
// larger than the array's declared length." when the output would pass `limit` or the
// window is refused, "[BinaryDataEncoder::decode()] Truncated zstd frame." when the
// input ends inside a frame, "[BinaryDataEncoder::decode()] Corrupt zstd data: no zstd
// frame at byte N." when bytes that follow a frame start none, and
// "[BinaryDataEncoder::decode()] Corrupt zstd data: REASON." for anything else the
// decoder refuses (REASON is its own text). On error `out` keeps what it held before.
void decompressZstd(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit);

}  // namespace msdata
}  // namespace kavro
