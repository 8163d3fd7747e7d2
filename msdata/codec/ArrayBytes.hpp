// The bytes behind an array's text, for arrays that are no list of doubles: the texts of
// a string array and the exact values of an integer array.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msdata/codec/BinaryDataEncoder.hpp"

namespace kavro {
namespace msdata {

// The bytes the base64 text encodes, with the configured compression undone: inflated
// (zlib; inflation stops once the output passes limit bytes), or decompressed (zstd;
// more than limit bytes fail) and then unshuffled or looked up in the dictionary for
// values of `width` bytes, a dictionary's index width found with declaredCount as the
// array's length (SIZE_MAX when unknown). Throws what base64::decodedSize,
// inflateZlib, decompressZstd, unshuffleBytes and checkDictionary throw.
std::vector<unsigned char> arrayBytes(const char* text, std::size_t length, const BinaryDataEncoder::Config& config,
                                      std::size_t width, std::size_t limit, std::size_t declaredCount = SIZE_MAX);

// The texts of a null-terminated ASCII string array: the pieces between NULs, in order
// (empty ones included); a last piece without its NUL counts too.
std::vector<std::string> stringsOf(const std::vector<unsigned char>& bytes);

// How many texts stringsOf(bytes) gives, counted without making them.
std::size_t textCount(const std::vector<unsigned char>& bytes);

// The two's complement integers of width 4 or 8 bytes in bytes, little-endian unless
// bigEndian; a byte count that is no multiple of the width throws util::malformed_data_error.
std::vector<std::int64_t> integersOf(const std::vector<unsigned char>& bytes, std::size_t width, bool bigEndian);

}  // namespace msdata
}  // namespace kavro
