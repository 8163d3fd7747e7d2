// Bounded inflation of a zlib (RFC 1950) stream held in memory, for compressed peak
// arrays.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace msdata {

// Appends the inflated bytes of the zlib stream (15 window bits) at `data` to `out`,
// stopping quietly once `out` holds `limit` bytes. Data after the end of the stream is
// ignored; filter errors (boost::iostreams::zlib_error) pass through. libdeflate inflates
// a stream with the usual header that ends within zlibRoom() bytes in one call; ISA-L
// then, and zlib last, redo every other stream, so that over-long streams and failures
// give what zlib gives.
void inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit);

// The room inflateZlibWhole is given for a stream of `size` bytes that may inflate to at
// most `limit` bytes: `limit`, or less where `limit` is far beyond the stream's size, so
// that a bogus declared length allocates no more than 64 times the stream (plus 64 KiB).
std::size_t zlibRoom(std::size_t size, std::size_t limit);

// Inflates the whole zlib stream at `data` with the usual header (0x78) in one call into
// the `room` bytes at `out` and sets `written`. False, `out` in any state, when the stream
// fails, needs more room or has another header: inflateZlib then gives its bytes or its
// error. (Like ISA-L, libdeflate accepts a Huffman code with unused codes, which zlib
// refuses; no encoder writes one, and such a stream passes only with a matching check.)
bool inflateZlibWhole(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t room,
                      std::size_t& written);

}  // namespace msdata
}  // namespace kavro
