// zlib streams (RFC 1950) of peak-array bytes, deflated by ISA-L: several times zlib's
// speed, any inflater reads them.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

// Deflate effort. 0: ISA-L's fastest matching with one fixed Huffman code made for
// binary arrays (floats and integers), the same in every process, so no code is built
// per array (a few per cent larger than level 1, about three times its speed on
// spectrum-sized arrays); 1 to 3: ISA-L's levels, a code built for each array.
constexpr int kDeflateLevelMin = 0;
constexpr int kDeflateLevelMax = 3;
constexpr int kDeflateLevelDefault = 0;

// Appends to `out` the zlib stream (header, deflate data, adler32) of the `size` bytes
// at `data`, deflated at `level` (clamped to the range above). Throws std::bad_alloc
// when memory runs out and std::runtime_error "[deflateZlib()] ISA-L error N." should the
// library refuse (it never does on sound arguments).
void deflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out,
                 int level = kDeflateLevelDefault);

}  // namespace msdata
}  // namespace kavro
