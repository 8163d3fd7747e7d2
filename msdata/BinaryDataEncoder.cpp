#include "msdata/BinaryDataEncoder.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "msdata/Base64.hpp"
#include "msdata/ZlibInflate.hpp"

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

// Widens `count` floats stored at the start of `values` into doubles in place, last
// first: double i covers floats 2i and 2i+1, which are already done or are float i.
void widenInPlace(double* values, std::size_t count) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    for (std::size_t i = count; i-- > 0;) {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4);
        double d = f;
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

[[noreturn]] void badByteCount() {
    throw std::runtime_error("[BinaryDataEncoder::copyBuffer()] Bad byteCount.");
}

// Decodes uncompressed values straight into `result`: the byte count is known before
// any byte is written, so nothing can fail once `result` is touched.
void decodePlain(const char* text, std::size_t length, std::size_t size, const BinaryDataEncoder::Config& config,
                 std::vector<double>& result) {
    const bool wide = config.precision == BinaryDataEncoder::Precision_64;
    const std::size_t width = wide ? 8 : 4;
    if (size % width) badByteCount();
    const std::size_t count = size / width;
    result.resize(count);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(result.data());
    base64::decode(text, length, bytes, size);
    if (config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian) {
        if (wide)
            swapEach64(bytes, count);
        else
            swapEach32(bytes, count);
    }
    if (!wide) widenInPlace(result.data(), count);
}

// Base64 then zlib: the inflated bytes, at most `limit` of them.
std::vector<unsigned char> inflated(const char* text, std::size_t length, std::size_t size, std::size_t limit) {
    std::vector<unsigned char> packed(size);
    base64::decode(text, length, packed.data(), size);
    std::vector<unsigned char> bytes;
    inflateZlib(packed.data(), size, bytes, limit);
    if (bytes.empty()) throw std::runtime_error("[BinaryDataEncoder::decode()] Compression error?");
    return bytes;
}

// Replaces `result` with the IEEE values of `bytes` in the configured width and order.
void toValues(std::vector<unsigned char>& bytes, const BinaryDataEncoder::Config& config,
              std::vector<double>& result) {
    const bool wide = config.precision == BinaryDataEncoder::Precision_64;
    const std::size_t width = wide ? 8 : 4;
    if (bytes.size() % width) badByteCount();
    const std::size_t count = bytes.size() / width;
    const bool swap = config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian;
    if (wide) {
        if (swap) swapEach64(bytes.data(), count);
        result.resize(count);
        std::memcpy(result.data(), bytes.data(), bytes.size());
    } else {
        if (swap) swapEach32(bytes.data(), count);
        result.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            float f;
            std::memcpy(&f, bytes.data() + 4 * i, 4);
            result[i] = f;
        }
    }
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
    const std::size_t size = base64::decodedSize(encoded, length);
    if (size == 0) {
        result.clear();
        return;
    }
    if (config.compression == Compression_None) {
        decodePlain(encoded, length, size, config, result);
        return;
    }
    // One value more than allowed, so that an over-long array still fails its length check.
    const std::size_t width = config.precision == Precision_64 ? 8 : 4;
    const std::size_t limit = maxValues < SIZE_MAX / width - 1 ? (maxValues + 1) * width : SIZE_MAX;
    std::vector<unsigned char> bytes = inflated(encoded, length, size, limit);
    toValues(bytes, config, result);
}

}  // namespace msdata
}  // namespace kavro
