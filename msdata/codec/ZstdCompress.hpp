// Zstandard frames of peak-array bytes.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

constexpr int kZstdLevelDefault = 3;

// Appends to `out` one Zstandard frame (content size recorded, no checksum) holding the
// `size` bytes at `data`, compressed at `level` (zstd's levels, 1 to 19 in common use).
// Throws std::bad_alloc when memory runs out and std::runtime_error
// "[compressZstd()] REASON." for anything the library refuses.
void compressZstd(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out,
                  int level = kZstdLevelDefault);

}  // namespace msdata
}  // namespace kavro
