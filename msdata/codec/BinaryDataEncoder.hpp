// Decoder of peak arrays stored as text: base64, optionally over a zlib stream or
// Zstandard frames, of IEEE 754 floats or doubles or of integers in either byte order
// (after zstd, possibly byte-shuffled or dictionary-encoded), or of an MS-Numpress
// compression.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msdata/codec/Numpress.hpp"

namespace kavro {
namespace msdata {

class BinaryDataEncoder {
public:
    enum Precision {
        Precision_32 = 0,  // 4-byte IEEE 754 single per value
        Precision_64 = 1,  // 8-byte IEEE 754 double per value
        Precision_Int32 = 2,  // 4-byte two's complement integer per value
        Precision_Int64 = 3   // 8-byte two's complement integer per value
    };
    enum ByteOrder {
        ByteOrder_LittleEndian = 0,
        ByteOrder_BigEndian = 1  // network order
    };
    enum Compression {
        Compression_None = 0,
        Compression_Zlib = 1,  // the decoded bytes are a zlib (RFC 1950) stream
        Compression_Zstd = 2   // the decoded bytes are Zstandard frames, one after the other
    };
    // What stands between the decompressed bytes and the values (zstd only).
    enum Transform {
        Transform_None = 0,
        Transform_ByteShuffle = 1,  // W planes of N bytes, W the value's width
        Transform_Dictionary = 2    // header, shuffled distinct values, shuffled indices
    };

    // Decoding settings; the default is 64-bit little-endian without compression. With
    // an MS-Numpress compression, precision and byte order do not apply: the (inflated)
    // bytes are that compression's.
    struct Config {
        Precision precision;
        ByteOrder byteOrder;
        Compression compression;
        numpress::Kind numpress;
        Transform transform;

        Config()
            : precision(Precision_64), byteOrder(ByteOrder_LittleEndian),
              compression(Compression_None), numpress(numpress::None), transform(Transform_None) {}
    };

    // Copies of an encoder share its (immutable) configuration.
    BinaryDataEncoder(const Config& config = Config());

    const Config& config() const;

    // Replaces the content of `result` with the values encoded in `encoded`.
    //
    // Base64 is read four characters per group, skipping XML white space (space, tab,
    // CR, LF). An empty text leaves `result` exactly as it was; a text that decodes to
    // no bytes, or to a zlib stream of nothing, gives an empty `result`. Throws
    // util::malformed_data_error (offset unknown: the codec sees text alone)
    // "[base64::decode()] Invalid character 0xHH at position N." for
    // a byte outside the alphabet, "[base64::decode()] Character 0xHH at position N
    // follows padding." for text after "=", "[base64::decode()] N characters besides
    // white space: not a whole number of groups of four." when a character is missing
    // (or was turned into white space), "[BinaryDataEncoder::copyBuffer()] Bad
    // byteCount." when the byte count does not fit the precision and
    // "[BinaryDataEncoder::decode()] Corrupt MS-Numpress data." when the bytes are no
    // whole MS-Numpress array; errors of the zlib filter (a damaged or truncated stream)
    // pass through. zstd data raise the errors of decompressZstd (ZstdDecompress.hpp),
    // unshuffleBytes (ByteShuffle.hpp) and checkDictionary (DictionaryPayload.hpp); a
    // transform applies to values in little-endian order. On any error `result` keeps its
    // content.
    //
    // `maxValues` bounds what a zlib stream may inflate to: a caller that knows the
    // array's length passes it, and inflation stops once the output exceeds that many
    // values; `result` then holds maxValues + 1 values (the rest of the stream is not
    // decoded), which the caller's length check rejects. Without it, a small stream of
    // repeated bytes could inflate to a thousand times its size. MS-Numpress decoding
    // stops at maxValues + 1 values too. zstd data that would pass the same bound raise
    // an error instead; a dictionary's index width is found with maxValues as the
    // array's length.
    void decode(const std::string& encoded, std::vector<double>& result,
                std::size_t maxValues = SIZE_MAX) const;
    void decode(const char* encoded, std::size_t length, std::vector<double>& result,
                std::size_t maxValues = SIZE_MAX) const;

    // Room that decoding keeps from one array to the next (the bytes base64 and zlib give),
    // so that a reader decoding array after array allocates only the values. One decode at
    // a time may use it; it keeps at most kKept bytes between decodes.
    class Scratch {
    public:
        static constexpr std::size_t kKept = std::size_t(16) << 20;
        // Room for `size` bytes of kind `k` (0: decoded base64, 1: inflated), contents undefined.
        unsigned char* room(int k, std::size_t size);
        // Gives back room beyond kKept.
        void trim();

    private:
        std::unique_ptr<unsigned char[]> bytes_[2];
        std::size_t capacity_[2] = {0, 0};
    };

    // decode() with `config` and `scratch`, for a caller that keeps both.
    static void decode(const Config& config, const char* encoded, std::size_t length, std::vector<double>& result,
                       std::size_t maxValues, Scratch& scratch);

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
