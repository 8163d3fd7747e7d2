/*
 * Reads and writes dictionary payloads: a 16-byte header of two little-endian 64-bit numbers (byte
 * offset of the index block, number of distinct values), the distinct values byte-shuffled into
 * width planes, then one index per value, byte-shuffled too. checkDictionary validates the header,
 * settles the index width and checks every index, returning the layout that expandDictionary needs
 * to write values without further checks. buildDictionary appends such a payload for plain values.
 */
#include "msdata/codec/DictionaryPayload.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

constexpr std::size_t kHeader = 16;

[[noreturn]] void fail(const std::string& what) {
    throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::decode()] Dictionary-encoded array: " + what);
}

std::uint64_t readLE64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // the host is little-endian (checked in BinaryDataEncoder.cpp)
}

// Index width by the strict rule: the fewest bytes whose range lies above `distinct`.
std::size_t strictWidth(std::uint64_t distinct) {
    // Example: 255 distinct values take 1-byte indices, 256 take 2, since 256 is not below 1 << 8.
    if (distinct < (std::uint64_t(1) << 8)) return 1;
    if (distinct < (std::uint64_t(1) << 16)) return 2;
    if (distinct < (std::uint64_t(1) << 32)) return 4;
    return 8;
}

// Index j of an index block of n indices, `width` bytes each, byte-shuffled.
std::uint64_t indexAt(const unsigned char* block, std::size_t n, std::size_t width, std::size_t j) {
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < width; ++b) v |= std::uint64_t(block[b * n + j]) << (8 * b);
    return v;
}

}  // namespace

DictionaryLayout checkDictionary(const unsigned char* payload, std::size_t size, std::size_t width,
                                 std::size_t declaredCount) {
    DictionaryLayout layout;
    // An empty payload returns the default layout without error.
    if (size == 0) return layout;
    if (size < kHeader)
        fail("payload of " + std::to_string(size) + " bytes is shorter than its 16-byte header.");
    const std::uint64_t offset = readLE64(payload);
    const std::uint64_t distinct = readLE64(payload + 8);
    // An offset equal to size is allowed and leaves an empty index block.
    if (offset < kHeader || offset > size)
        fail("index block offset " + std::to_string(offset) + " lies outside bytes 16 to " + std::to_string(size) + ".");
    // The bytes between header and index block must hold exactly `distinct` values, e.g. width 8
    // and 3 values need offset 40.
    if ((offset - kHeader) % width || (offset - kHeader) / width != distinct)
        fail(std::to_string(distinct) + " values of " + std::to_string(width) + " bytes do not fill the " +
             std::to_string(offset - kHeader) + " bytes before the index block.");
    const std::size_t indexBytes = size - offset;
    std::size_t indexWidth = strictWidth(distinct);
    // A declared count may pick a width next to the strict one: 256 distinct values and 1000
    // indices in 1000 bytes give w = 1, which is strictWidth(255), so 1 is used instead of the
    // strict 2.
    if (declaredCount != SIZE_MAX && declaredCount > 0 && indexBytes % declaredCount == 0) {
        const std::size_t w = indexBytes / declaredCount;
        if ((w == 1 || w == 2 || w == 4 || w == 8) &&
            (w == indexWidth || w == strictWidth(distinct + 1) || (distinct > 0 && w == strictWidth(distinct - 1))))
            indexWidth = w;
    }
    // Without an accepted declared width, the strict width must divide the index block.
    if (indexBytes % indexWidth)
        fail("index block of " + std::to_string(indexBytes) + " bytes is not a whole number of " +
             std::to_string(indexWidth) + "-byte indices.");
    layout.distinct = static_cast<std::size_t>(distinct);
    layout.indexOffset = static_cast<std::size_t>(offset);
    layout.indexWidth = indexWidth;
    layout.count = indexBytes / indexWidth;
    const unsigned char* block = payload + offset;
    // Every index is checked here, which is what lets expandDictionary index the values without
    // bounds checks.
    for (std::size_t j = 0; j < layout.count; ++j) {
        const std::uint64_t k = indexAt(block, layout.count, indexWidth, j);
        if (k >= distinct)
            fail("index " + std::to_string(k) + " of value " + std::to_string(j) + " is not below the dictionary size " +
                 std::to_string(distinct) + ".");
    }
    return layout;
}

void expandDictionary(const unsigned char* payload, const DictionaryLayout& layout, std::size_t width,
                      unsigned char* out) {
    // `layout` must come from checkDictionary on this payload and width; `out` must hold count *
    // width bytes.
    const unsigned char* values = payload + kHeader;
    const unsigned char* block = payload + layout.indexOffset;
    const std::size_t n = layout.count, k = layout.distinct;
    for (std::size_t j = 0; j < n; ++j, out += width) {
        const std::size_t at = static_cast<std::size_t>(indexAt(block, n, layout.indexWidth, j));
        // Byte b of dictionary value `at` lies in plane b, whose k bytes hold that byte of each
        // distinct value.
        for (std::size_t b = 0; b < width; ++b) out[b] = values[b * k + at];
    }
}

void buildDictionary(const unsigned char* values, std::size_t count, std::size_t width, std::vector<unsigned char>& out) {
    if (width != 1 && width != 2 && width != 4 && width != 8)
        throw std::invalid_argument("[buildDictionary()] Value width " + std::to_string(width) + " is not 1, 2, 4 or 8.");
    // Zero values append nothing, not even a header.
    if (count == 0) return;
    std::vector<std::uint64_t> keys(count);
    for (std::size_t j = 0; j < count; ++j) {
        std::uint64_t v = 0;
        // v starts at zero, so a narrow value fills only its low bytes.
        std::memcpy(&v, values + j * width, width);  // little-endian host: the low bytes
        keys[j] = v;
    }
    std::vector<std::uint64_t> dictionary(keys);
    std::sort(dictionary.begin(), dictionary.end());
    dictionary.erase(std::unique(dictionary.begin(), dictionary.end()), dictionary.end());
    const std::uint64_t widest = width == 8 ? UINT64_MAX : (std::uint64_t(1) << (8 * width)) - 1;
    // At exactly 256 or 65536 distinct values one more entry is added, so that k and k - 1 give
    // the same strict index width (257 and 256 both give 2).
    if (dictionary.size() == (std::size_t(1) << 8) || dictionary.size() == (std::size_t(1) << 16)) {
        // The least unused bit pattern, kept in order; none when the width has no more.
        std::size_t at = 0;
        while (at < dictionary.size() && dictionary[at] == at) ++at;
        // For width 1 with all 256 patterns used, at ends at 256, above widest 255, and nothing is
        // inserted.
        if (at < dictionary.size() || at <= widest)
            dictionary.insert(dictionary.begin() + static_cast<std::ptrdiff_t>(at), std::uint64_t(at));
    }
    const std::size_t k = dictionary.size();
    const std::size_t indexWidth = strictWidth(k);
    const std::size_t offset = kHeader + k * width;
    const std::size_t start = out.size();
    out.resize(start + offset + count * indexWidth);
    unsigned char* p = out.data() + start;
    const std::uint64_t header[2] = {offset, k};
    std::memcpy(p, header, kHeader);
    for (std::size_t v = 0; v < k; ++v)
        for (std::size_t b = 0; b < width; ++b) p[kHeader + b * k + v] = static_cast<unsigned char>(dictionary[v] >> (8 * b));
    unsigned char* block = p + offset;
    for (std::size_t j = 0; j < count; ++j) {
        // The dictionary stays sorted after the insertion, so binary search finds each key's
        // index.
        const std::size_t index = static_cast<std::size_t>(
            std::lower_bound(dictionary.begin(), dictionary.end(), keys[j]) - dictionary.begin());
        for (std::size_t b = 0; b < indexWidth; ++b) block[b * count + j] = static_cast<unsigned char>(index >> (8 * b));
    }
}

}  // namespace msdata
}  // namespace kavro
