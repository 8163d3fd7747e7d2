// zlib streams (RFC 1950) of peak-array bytes, deflated by ISA-L: several times zlib's
// speed, any inflater reads them.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

// Deflate effort, ISA-L's levels: 0 (fastest) to 3 (smallest).
constexpr int kDeflateLevelMin = 0;
constexpr int kDeflateLevelMax = 3;
constexpr int kDeflateLevelDefault = 1;

// Appends to `out` the zlib stream (header, deflate data, adler32) of the `size` bytes
// at `data`, deflated at `level` (clamped to the range above). Throws std::bad_alloc
// when memory runs out and std::runtime_error "[deflateZlib()] ISA-L error N." should the
// library refuse (it never does on sound arguments).
void deflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out,
                 int level = kDeflateLevelDefault);

}  // namespace msdata
}  // namespace kavro
