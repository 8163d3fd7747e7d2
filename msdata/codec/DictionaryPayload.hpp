// The dictionary encoding of binary data arrays: a 16-byte header (D, the byte offset
// of the index block, and K, the number of distinct values, both unsigned 64-bit little
// endian), the K distinct values of W bytes byte-shuffled with width W, then one index
// of I bytes per value of the array, byte-shuffled with width I.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro {
namespace msdata {

// Where a checked payload keeps its parts.
struct DictionaryLayout {
    std::size_t distinct = 0;     // K, number of values in the dictionary
    std::size_t indexOffset = 0;  // D, byte offset of the index block
    std::size_t indexWidth = 1;   // I, bytes per index: 1, 2, 4 or 8
    std::size_t count = 0;        // N, number of values of the array
};

// Checks the `size` bytes at `payload` for values of `width` bytes, every index
// included, and returns their layout. An empty payload, and a header of K = 0 with
// nothing after it, hold no values. The index width is the index block's bytes per value
// of the array when `declaredCount` (the array's declared length; SIZE_MAX when unknown)
// gives 1, 2, 4 or 8 and that is the width the strict rule (1 byte below 256 values,
// 2 below 65536, 4 below 2^32, else 8) gives for K - 1, K or K + 1, since writers
// disagree at the powers; otherwise the strict rule's for K. Throws
// util::malformed_data_error (offset unknown) with a message that begins
// "[BinaryDataEncoder::decode()] Dictionary-encoded array: " and names the field at fault.
DictionaryLayout checkDictionary(const unsigned char* payload, std::size_t size, std::size_t width,
                                 std::size_t declaredCount);

// Writes the layout's `count` values, `width` bytes each, to `out`. The payload must be
// the one checkDictionary accepted with that layout and width.
void expandDictionary(const unsigned char* payload, const DictionaryLayout& layout, std::size_t width,
                      unsigned char* out);

// Appends to `out` the payload of the `count` values of `width` bytes (1, 2, 4 or 8;
// std::invalid_argument otherwise) at `values`: the distinct values sorted by their bit
// patterns read as unsigned little-endian integers, and indices of the strict rule's
// width. Writers disagree on the index width of exactly 256 or 65536 distinct values, so
// such a dictionary gets one more, unused value (when the width leaves one) and every
// reader finds the same width. An empty array gives an empty payload.
void buildDictionary(const unsigned char* values, std::size_t count, std::size_t width, std::vector<unsigned char>& out);

}  // namespace msdata
}  // namespace kavro
