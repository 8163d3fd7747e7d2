// Bounded inflation of a zlib (RFC 1950) stream held in memory, for compressed peak
// arrays.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

// Appends the inflated bytes of the zlib stream (15 window bits) at `data` to `out`,
// stopping quietly once `out` holds `limit` bytes. Data after the end of the stream is
// ignored; filter errors (boost::iostreams::zlib_error) pass through. ISA-L inflates a
// stream with the usual header that ends within the limit; zlib redoes every other
// stream, so that over-long streams and failures give what zlib gives.
void inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit);

}  // namespace msdata
}  // namespace kavro
