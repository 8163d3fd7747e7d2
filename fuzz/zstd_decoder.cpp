// Peak-array decoding of zstd data with a declared length. First byte: bits 0-1 the
// precision (32-bit float, 64-bit float, 32-bit int, 64-bit int), bit 2 big-endian,
// bits 3-4 what follows the decompression (0 nothing, 1 byte shuffle, 2 dictionary,
// 3 MS-Numpress of the kind in bits 5-6, none taken as linear), bit 7 compresses the
// payload into one zstd frame here (so that the transforms see any bytes) instead of
// taking it as zstd frames as it is. Bytes 1-2: the declared length, little endian
// (0xffff: none). The rest is the payload, base64-encoded before decoding.
//
// Any result stays within the declared length plus one value (a dictionary within its
// decompression bound), a failure leaves the result alone and says why, and when the
// frame was made here, plain and shuffled values are checked against the payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zstd.h>

#include "fuzz/FuzzSupport.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"

using kavro::msdata::BinaryDataEncoder;

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = 0;
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::size_t widthOf(BinaryDataEncoder::Precision p) {
    return p == BinaryDataEncoder::Precision_64 || p == BinaryDataEncoder::Precision_Int64 ? 8 : 4;
}

// The little-endian values of bytes in the precision.
std::vector<double> values(const std::string& bytes, BinaryDataEncoder::Precision p) {
    const std::size_t width = widthOf(p);
    std::vector<double> v;
    for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
        std::uint64_t raw = 0;
        for (std::size_t k = 0; k < width; ++k) raw |= std::uint64_t(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        const std::uint32_t low = static_cast<std::uint32_t>(raw);
        switch (p) {
        case BinaryDataEncoder::Precision_32: {
            float f;
            std::memcpy(&f, &low, 4);
            v.push_back(f);
            break;
        }
        case BinaryDataEncoder::Precision_64: {
            double d;
            std::memcpy(&d, &raw, 8);
            v.push_back(d);
            break;
        }
        case BinaryDataEncoder::Precision_Int32: v.push_back(static_cast<double>(static_cast<std::int32_t>(low))); break;
        case BinaryDataEncoder::Precision_Int64: v.push_back(static_cast<double>(static_cast<std::int64_t>(raw))); break;
        }
    }
    return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    BinaryDataEncoder::Config config;
    config.precision = static_cast<BinaryDataEncoder::Precision>(data[0] & 3);
    config.byteOrder = static_cast<BinaryDataEncoder::ByteOrder>((data[0] >> 2) & 1);
    config.compression = BinaryDataEncoder::Compression_Zstd;
    const int after = (data[0] >> 3) & 3;
    if (after == 3) {
        const int kind = (data[0] >> 5) & 3;
        config.numpress = static_cast<kavro::msdata::numpress::Kind>(kind ? kind : 1);
    } else {
        config.transform = static_cast<BinaryDataEncoder::Transform>(after);
    }
    const bool framedHere = data[0] & 128;
    const unsigned declared = data[1] | unsigned(data[2]) << 8;
    const std::size_t maxValues = declared == 0xffff ? SIZE_MAX : declared;

    const std::string payload(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string frames = payload;
    if (framedHere) {
        frames.resize(ZSTD_compressBound(payload.size()));
        const std::size_t n = ZSTD_compress(&frames[0], frames.size(), payload.data(), payload.size(), 1);
        if (ZSTD_isError(n)) std::abort();
        frames.resize(n);
    }
    const std::string text = base64(frames);

    std::vector<double> result(1, -1.0);
    bool ok = true;
    try {
        BinaryDataEncoder(config).decode(text, result, maxValues);
    } catch (const std::exception& e) {
        kavro::fuzz::expectMessage(e);
        ok = false;
        if (result.size() != 1 || result[0] != -1.0) std::abort();  // failures leave result alone
    }
    if (!ok || text.empty()) return 0;
    const std::size_t width = widthOf(config.precision);
    if (maxValues != SIZE_MAX) {
        // A dictionary may hold up to (its bound) / (smallest index) values; the rest stop one past.
        const std::size_t most = config.transform == BinaryDataEncoder::Transform_Dictionary
                                     ? 16 + (maxValues + 1) * (width + 8)
                                     : maxValues + 1;
        if (result.size() > most) std::abort();
    }
    if (!framedHere || config.numpress != kavro::msdata::numpress::None) return 0;
    if (config.transform == BinaryDataEncoder::Transform_None) {
        std::string bytes = payload;
        if (config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian)
            for (std::size_t i = 0; i + width <= bytes.size(); i += width)
                for (std::size_t k = 0; k < width / 2; ++k) std::swap(bytes[i + k], bytes[i + width - 1 - k]);
        if (payload.size() % width || !sameBits(result, values(bytes, config.precision))) std::abort();
    } else if (config.transform == BinaryDataEncoder::Transform_ByteShuffle) {
        const std::size_t n = payload.size() / width;
        std::string bytes(payload.size(), '\0');
        for (std::size_t i = 0; i < width; ++i)
            for (std::size_t j = 0; j < n; ++j) bytes[j * width + i] = payload[i * n + j];
        if (payload.size() % width || !sameBits(result, values(bytes, config.precision))) std::abort();
    }
    return 0;
}
