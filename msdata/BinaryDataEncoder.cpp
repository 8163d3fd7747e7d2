#include "msdata/BinaryDataEncoder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filter/zlib.hpp>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "BinaryDataEncoder assumes a little-endian host"
#endif

namespace kavro {
namespace msdata {

namespace {

// ---------------------------------------------------------------------------------
// Base64

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint32_t kPad = 0x80000000u;  // marks "=" in the shifted tables

struct Base64Tables {
    // Position 0..63 of each alphabet character at its code; 0 for every other byte.
    unsigned char value[256];
    // value << 18, << 12, << 6, << 0 for the four places of a group; "=" is kPad.
    std::uint32_t shifted[4][256];
};

constexpr Base64Tables makeBase64Tables() {
    Base64Tables t{};
    for (unsigned v = 0; v < 64; ++v) t.value[static_cast<unsigned char>(kAlphabet[v])] = static_cast<unsigned char>(v);
    for (unsigned place = 0; place < 4; ++place)
        for (unsigned c = 0; c < 256; ++c)
            t.shifted[place][c] = c == '=' ? kPad : std::uint32_t(t.value[c]) << (18 - 6 * place);
    return t;
}

// Constant data, complete before any code runs: nothing to build or guard at run time.
constexpr Base64Tables kBase64 = makeBase64Tables();

// Number of bytes the text decodes to: three per group of four characters (the last
// group may be shorter), less one per "=" in the group, at most three per group.
std::size_t decodedSize(const char* text, std::size_t n) {
    std::size_t size = (n + 3) / 4 * 3;
    const char* end = text + n;
    std::size_t group = SIZE_MAX, pads = 0;
    for (const char* p = text; p < end; ++p) {
        const void* hit = std::memchr(p, '=', static_cast<std::size_t>(end - p));
        if (!hit) break;
        p = static_cast<const char*>(hit);
        std::size_t g = static_cast<std::size_t>(p - text) / 4;
        if (g != group) {
            size -= std::min<std::size_t>(pads, 3);
            group = g;
            pads = 0;
        }
        ++pads;
    }
    return size - std::min<std::size_t>(pads, 3);
}

// Decodes one group of up to four characters the slow way; returns the bytes written.
std::size_t decodeGroup(const unsigned char* in, std::size_t count, unsigned char* out) {
    std::uint32_t acc = 0;
    int shift = 18;
    std::size_t pads = 0;
    for (std::size_t i = 0; i < count; ++i, shift -= 6) {
        if (in[i] == '=')
            ++pads;
        else
            acc |= std::uint32_t(kBase64.value[in[i]]) << shift;
    }
    std::size_t yield = pads >= 3 ? 0 : 3 - pads;
    const unsigned char bytes[3] = {static_cast<unsigned char>(acc >> 16),
                                    static_cast<unsigned char>(acc >> 8),
                                    static_cast<unsigned char>(acc)};
    std::memcpy(out, bytes, yield);
    return yield;
}

// Decodes `n` characters into `out`, which holds exactly decodedSize(text, n) bytes.
void decodeBase64(const char* text, std::size_t n, unsigned char* out, std::size_t size) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = in + n;
    unsigned char* const outEnd = out + size;
    const auto& T = kBase64.shifted;
    // Two groups per step while there is room to store eight bytes at once.
    while (end - in >= 8 && outEnd - out >= 8) {
        std::uint32_t a = T[0][in[0]] | T[1][in[1]] | T[2][in[2]] | T[3][in[3]];
        std::uint32_t b = T[0][in[4]] | T[1][in[5]] | T[2][in[6]] | T[3][in[7]];
        if ((a | b) & kPad) break;
        std::uint64_t bytes = __builtin_bswap64((std::uint64_t(a) << 40) | (std::uint64_t(b) << 16));
        std::memcpy(out, &bytes, 8);
        in += 8;
        out += 6;
    }
    while (in < end) {
        if (end - in >= 4) {
            std::uint32_t a = T[0][in[0]] | T[1][in[1]] | T[2][in[2]] | T[3][in[3]];
            if (!(a & kPad)) {
                const unsigned char bytes[3] = {static_cast<unsigned char>(a >> 16),
                                                static_cast<unsigned char>(a >> 8),
                                                static_cast<unsigned char>(a)};
                std::memcpy(out, bytes, 3);
                in += 4;
                out += 3;
                continue;
            }
        }
        std::size_t count = std::min<std::size_t>(4, static_cast<std::size_t>(end - in));
        out += decodeGroup(in, count, out);
        in += count;
    }
}

// ---------------------------------------------------------------------------------
// zlib

// Thrown by the sink to stop inflation once the output is full.
struct OutputFull {};

// Sink for the zlib filter that appends straight to a byte buffer, up to `limit` bytes.
class ByteSink {
public:
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;

    ByteSink(std::vector<unsigned char>& bytes, std::size_t limit) : bytes_(&bytes), limit_(limit) {}

    std::streamsize write(const char* s, std::streamsize n) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
        const std::size_t room = limit_ - bytes_->size();
        if (static_cast<std::size_t>(n) > room) {
            bytes_->insert(bytes_->end(), b, b + room);
            throw OutputFull();
        }
        bytes_->insert(bytes_->end(), b, b + n);
        return n;
    }

private:
    std::vector<unsigned char>* bytes_;
    std::size_t limit_;
};

// Inflates a zlib stream (15 window bits) into `out`, at most `limit` bytes of it; data
// after the end of the stream is ignored, filter errors (boost::iostreams::zlib_error)
// pass through.
void inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit) {
    boost::iostreams::zlib_params params;
    params.window_bits = 15;
    boost::iostreams::zlib_decompressor inflater(params, 64 * 1024);
    ByteSink sink(out, limit);
    out.reserve(std::min(limit, std::max<std::size_t>(size * 4, 4096)));
    try {
        inflater.write(sink, reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        inflater.close(sink, std::ios_base::out);
    } catch (const OutputFull&) {
    }
}

// ---------------------------------------------------------------------------------
// Byte order and widening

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
    const bool wide = config.precision == Precision_64;
    const std::size_t width = wide ? 8 : 4;
    const bool swap = config.byteOrder == ByteOrder_BigEndian;

    std::size_t size = decodedSize(encoded, length);
    if (size == 0) {
        result.clear();
        return;
    }

    if (config.compression == Compression_None) {
        // Decode straight into the result: the byte count is known before any byte is
        // written, so nothing can fail once `result` is touched.
        if (size % width) badByteCount();
        std::size_t count = size / width;
        result.resize(count);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(result.data());
        decodeBase64(encoded, length, bytes, size);
        if (wide) {
            if (swap) swapEach64(bytes, count);
        } else {
            if (swap) swapEach32(bytes, count);
            widenInPlace(result.data(), count);
        }
        return;
    }

    std::vector<unsigned char> packed(size);
    decodeBase64(encoded, length, packed.data(), size);
    // One value more than allowed, so that an over-long array still fails its length check.
    const std::size_t limit = maxValues < SIZE_MAX / width - 1 ? (maxValues + 1) * width : SIZE_MAX;
    std::vector<unsigned char> bytes;
    inflateZlib(packed.data(), size, bytes, limit);
    if (bytes.empty()) throw std::runtime_error("[BinaryDataEncoder::decode()] Compression error?");
    if (bytes.size() % width) badByteCount();
    std::size_t count = bytes.size() / width;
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

}  // namespace msdata
}  // namespace kavro
