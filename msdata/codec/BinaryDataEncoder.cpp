#include "msdata/codec/BinaryDataEncoder.hpp"

#include <cstdint>
#include <cstring>

#include "msdata/codec/Base64.hpp"
#include "msdata/codec/ByteShuffle.hpp"
#include "msdata/codec/DictionaryPayload.hpp"
#include "msdata/codec/ZlibInflate.hpp"
#include "msdata/codec/ZstdDecompress.hpp"
#include "util/errors.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "BinaryDataEncoder assumes a little-endian host"
#endif

namespace kavro {
namespace msdata {

namespace {

void swapEach64(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, bytes += 8) {
        std::uint64_t v;
        std::memcpy(&v, bytes, 8);
        v = __builtin_bswap64(v);
        std::memcpy(bytes, &v, 8);
    }
}

void swapEach32(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, bytes += 4) {
        std::uint32_t v;
        std::memcpy(&v, bytes, 4);
        v = __builtin_bswap32(v);
        std::memcpy(bytes, &v, 4);
    }
}

// Turns `count` values of type T stored at the start of `values` into doubles in place,
// last first: double i covers the bytes of T values at and after i, which are already
// done or are value i itself.
template <typename T>
void widenInPlace(double* values, std::size_t count) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    for (std::size_t i = count; i-- > 0;) {
        T v;
        std::memcpy(&v, bytes + sizeof(T) * i, sizeof(T));
        const double d = static_cast<double>(v);
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

std::size_t widthOf(BinaryDataEncoder::Precision precision) {
    return precision == BinaryDataEncoder::Precision_64 || precision == BinaryDataEncoder::Precision_Int64 ? 8 : 4;
}

// Converts the `count` values of the configured type at the start of `values` to doubles.
void toDoublesInPlace(double* values, std::size_t count, BinaryDataEncoder::Precision precision) {
    switch (precision) {
    case BinaryDataEncoder::Precision_64: break;
    case BinaryDataEncoder::Precision_32: widenInPlace<float>(values, count); break;
    case BinaryDataEncoder::Precision_Int32: widenInPlace<std::int32_t>(values, count); break;
    case BinaryDataEncoder::Precision_Int64: widenInPlace<std::int64_t>(values, count); break;
    }
}

[[noreturn]] void badByteCount() {
    throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::copyBuffer()] Bad byteCount.");
}

// Turns the `count` raw values at the start of `values` into doubles in place.
void fromRaw(double* values, std::size_t count, const BinaryDataEncoder::Config& config) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    if (config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian) {
        if (widthOf(config.precision) == 8)
            swapEach64(bytes, count);
        else
            swapEach32(bytes, count);
    }
    toDoublesInPlace(values, count, config.precision);
}

// Decodes clean base64 of uncompressed values straight into `result` in one pass. False,
// `result` with its content, for other text or a size that is no whole number of values.
bool decodeCleanPlain(const char* text, std::size_t length, const BinaryDataEncoder::Config& config,
                      std::vector<double>& result) {
    const std::size_t size = base64::cleanSize(text, length);
    const std::size_t width = widthOf(config.precision);
    if (size == 0 || size % width || length % 4) return false;
    // Only an empty `result` is written in place: there is no content to lose.
    std::vector<double> fresh;
    std::vector<double>& values = result.empty() ? result : fresh;
    values.resize(size / width);
    if (!base64::decodeClean(text, length, reinterpret_cast<unsigned char*>(values.data()), size)) {
        values.clear();
        return false;
    }
    if (&values != &result) result.swap(values);
    fromRaw(result.data(), result.size(), config);
    return true;
}

// Decodes uncompressed values of any text: the whole text is checked and the byte count
// known before `result` is touched, so nothing can fail once it is.
void decodePlain(const char* text, std::size_t length, const BinaryDataEncoder::Config& config,
                 std::vector<double>& result) {
    const std::size_t size = base64::decodedSize(text, length);
    if (size == 0) {
        result.clear();
        return;
    }
    const std::size_t width = widthOf(config.precision);
    if (size % width) badByteCount();
    result.resize(size / width);
    base64::decode(text, length, reinterpret_cast<unsigned char*>(result.data()), size);
    fromRaw(result.data(), result.size(), config);
}

// Replaces `result` with the values of `bytes` in the configured type and order.
void toValues(std::vector<unsigned char>& bytes, const BinaryDataEncoder::Config& config,
              std::vector<double>& result) {
    const std::size_t width = widthOf(config.precision);
    if (bytes.size() % width) badByteCount();
    const std::size_t count = bytes.size() / width;
    result.resize(count);
    // An empty array (a zlib stream of nothing) may have no storage to copy to.
    if (count) std::memcpy(result.data(), bytes.data(), bytes.size());
    fromRaw(result.data(), count, config);
}

// Bytes a zlib stream may inflate to before the array surely holds more than
// `maxValues` values: one value more in the configured type, or for MS-Numpress
// (at most 4.5 bytes a value after a 16-byte head) two values more, in an even number
// of bytes so that a cut leaves whole 16-bit values.
std::size_t inflateLimit(const BinaryDataEncoder::Config& config, std::size_t maxValues) {
    if (config.numpress != numpress::None)
        return maxValues < (SIZE_MAX - 16) / 6 - 2 ? 16 + 6 * (maxValues + 2) : SIZE_MAX;
    const std::size_t width = widthOf(config.precision);
    // A dictionary holds its header, at most one distinct value per value, and indices
    // of at most 8 bytes.
    if (config.transform == BinaryDataEncoder::Transform_Dictionary)
        return maxValues < (SIZE_MAX - 16) / (width + 8) - 1 ? 16 + (maxValues + 1) * (width + 8) : SIZE_MAX;
    return maxValues < SIZE_MAX / width - 1 ? (maxValues + 1) * width : SIZE_MAX;
}

// Inflates a zlib stream of plain values in one call straight into `result`'s storage,
// then turns them into doubles in place. False, `result` as it was, when the stream needs
// the general path: one that fails, inflates beyond its room or to no whole number of
// values (that path then gives the values or the error).
bool inflateValues(const unsigned char* data, std::size_t size, const BinaryDataEncoder::Config& config,
                   std::size_t maxValues, std::vector<double>& result) {
    const std::size_t width = widthOf(config.precision);
    // Whole values only, so that the room fits the doubles they become.
    const std::size_t room = zlibRoom(size, inflateLimit(config, maxValues)) / width * width;
    if (room == 0) return false;
    // Only an empty `result` is written in place: there is no content to lose.
    std::vector<double> fresh;
    std::vector<double>& values = result.empty() ? result : fresh;
    values.resize(room / width);
    std::size_t written = 0;
    if (!inflateZlibWhole(data, size, reinterpret_cast<unsigned char*>(values.data()), room, written) ||
        written % width) {
        values.clear();
        return false;
    }
    values.resize(written / width);
    // Room far beyond the stream (no declared length) is given back.
    if (values.capacity() > 2 * values.size() + 1024) values.shrink_to_fit();
    if (&values != &result) result.swap(values);
    fromRaw(result.data(), result.size(), config);
    return true;
}

// Replaces `result` with the values of decompressed bytes after the configured
// transform (little-endian values); `result` changes only once the bytes are checked.
void untransform(std::vector<unsigned char>& bytes, const BinaryDataEncoder::Config& config,
                 std::size_t maxValues, std::vector<double>& result) {
    const std::size_t width = widthOf(config.precision);
    if (config.transform == BinaryDataEncoder::Transform_ByteShuffle) {
        // Checked before anything is written: `result` is swapped in only after.
        std::vector<double> values(bytes.size() / width);
        unshuffleBytes(bytes.data(), bytes.size(), width, reinterpret_cast<unsigned char*>(values.data()));
        result.swap(values);
    } else {
        const DictionaryLayout layout = checkDictionary(bytes.data(), bytes.size(), width, maxValues);
        result.resize(layout.count);
        if (!result.empty())
            expandDictionary(bytes.data(), layout, width, reinterpret_cast<unsigned char*>(result.data()));
    }
    toDoublesInPlace(result.data(), result.size(), config.precision);
}

}  // namespace

struct BinaryDataEncoder::Impl {
    Config config;
};

BinaryDataEncoder::BinaryDataEncoder(const Config& config)
    : impl_(std::make_shared<const Impl>(Impl{config})) {}

const BinaryDataEncoder::Config& BinaryDataEncoder::config() const { return impl_->config; }

void BinaryDataEncoder::decode(const std::string& encoded, std::vector<double>& result,
                               std::size_t maxValues) const {
    decode(encoded.data(), encoded.size(), result, maxValues);
}

void BinaryDataEncoder::decode(const char* encoded, std::size_t length, std::vector<double>& result,
                               std::size_t maxValues) const {
    if (length == 0) return;
    const Config& config = impl_->config;
    if (config.compression == Compression_None && config.numpress == numpress::None) {
        if (!decodeCleanPlain(encoded, length, config, result)) decodePlain(encoded, length, config, result);
        return;
    }
    std::vector<unsigned char> bytes(base64::cleanSize(encoded, length));
    if (bytes.empty() || !base64::decodeClean(encoded, length, bytes.data(), bytes.size())) {
        // Other text is checked whole first: white space changes its size, bad bytes raise.
        bytes.assign(base64::decodedSize(encoded, length), 0);
        if (bytes.empty()) {
            result.clear();
            return;
        }
        base64::decode(encoded, length, bytes.data(), bytes.size());
    }
    const std::size_t size = bytes.size();
    if (config.compression == Compression_Zlib) {
        if (config.numpress == numpress::None && inflateValues(bytes.data(), size, config, maxValues, result)) return;
        std::vector<unsigned char> inflated;
        // A stream that ends without output (how writers store an empty array) is empty.
        inflateZlib(bytes.data(), size, inflated, inflateLimit(config, maxValues));
        bytes.swap(inflated);
    } else if (config.compression == Compression_Zstd) {
        std::vector<unsigned char> decompressed;
        decompressZstd(bytes.data(), size, decompressed, inflateLimit(config, maxValues));
        bytes.swap(decompressed);
        if (config.numpress == numpress::None && config.transform != Transform_None) {
            untransform(bytes, config, maxValues, result);
            return;
        }
    }
    if (config.numpress != numpress::None)
        numpress::decode(config.numpress, bytes.data(), bytes.size(), result,
                         maxValues == SIZE_MAX ? SIZE_MAX : maxValues + 1);
    else
        toValues(bytes, config, result);
}

}  // namespace msdata
}  // namespace kavro
