/*
 * Turns an array's base64 text into its raw bytes and then into values for arrays that are not
 * lists of doubles. arrayBytes decodes the text, then undoes zlib or zstd compression, and after
 * zstd it also undoes a byte shuffle or dictionary transform. stringsOf and textCount split those
 * bytes at NULs, and integersOf reads them as fixed-width integers.
 */
#include "msdata/codec/ArrayBytes.hpp"

#include <algorithm>

#include "msdata/codec/Base64.hpp"
#include "msdata/codec/ByteShuffle.hpp"
#include "msdata/codec/DictionaryPayload.hpp"
#include "msdata/codec/ZlibInflate.hpp"
#include "msdata/codec/ZstdDecompress.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

std::vector<unsigned char> arrayBytes(const char* text, std::size_t length, const BinaryDataEncoder::Config& config,
                                      std::size_t width, std::size_t limit, std::size_t declaredCount) {
    std::vector<unsigned char> bytes(base64::decodedSize(text, length));
    if (!bytes.empty()) base64::decode(text, length, bytes.data(), bytes.size());
    // An empty result or uncompressed data is returned as decoded, with no transform applied.
    if (bytes.empty() || config.compression == BinaryDataEncoder::Compression_None) return bytes;
    std::vector<unsigned char> out;
    // Zlib output is returned as it is: the shuffle and dictionary transforms are only undone
    // after zstd.
    if (config.compression == BinaryDataEncoder::Compression_Zlib) {
        inflateZlib(bytes.data(), bytes.size(), out, limit);
        return out;
    }
    decompressZstd(bytes.data(), bytes.size(), out, limit);
    if (config.transform == BinaryDataEncoder::Transform_ByteShuffle) {
        // The decoded-text buffer is reused to hold the unshuffled bytes.
        bytes.resize(out.size());
        unshuffleBytes(out.data(), out.size(), width, bytes.data());
        return bytes;
    }
    if (config.transform == BinaryDataEncoder::Transform_Dictionary) {
        // checkDictionary validates the payload and gives the entry count, so the output holds
        // count * width bytes.
        const DictionaryLayout layout = checkDictionary(out.data(), out.size(), width, declaredCount);
        bytes.resize(layout.count * width);
        if (!bytes.empty()) expandDictionary(out.data(), layout, width, bytes.data());
        return bytes;
    }
    return out;
}

std::vector<std::string> stringsOf(const std::vector<unsigned char>& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0) {
            out.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
            start = i + 1;
        }
    if (start < bytes.size())
        out.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
    return out;
}

std::size_t textCount(const std::vector<unsigned char>& bytes) {
    const std::size_t ends = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), 0));
    // A last piece without a closing NUL adds one: "a\0b" gives 1 + 1 = 2 texts, while "a\0" gives
    // 1.
    return ends + (bytes.empty() || bytes.back() == 0 ? 0 : 1);
}

std::vector<std::int64_t> integersOf(const std::vector<unsigned char>& bytes, std::size_t width, bool bigEndian) {
    if (width != 4 && width != 8) throw util::malformed_data_error("[integersOf] Integer width must be 4 or 8.");
    // This throws util::array_data_error with the Decode fault.
    if (bytes.size() % width)
        throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::copyBuffer()] Bad byteCount.");
    std::vector<std::int64_t> out(bytes.size() / width);
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::uint64_t u = 0;
        for (std::size_t b = 0; b < width; ++b) {
            // For little-endian data the bytes are read from last to first, so the most
            // significant byte is shifted in first: 01 00 00 00 at width 4 gives 1.
            const unsigned char byte = bytes[k * width + (bigEndian ? b : width - 1 - b)];
            u = (u << 8) | byte;
        }
        // Sign-extend a 4-byte value.
        if (width == 4) u = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(u & 0xffffffffu)));
        out[k] = static_cast<std::int64_t>(u);
    }
    return out;
}

}  // namespace msdata
}  // namespace kavro
