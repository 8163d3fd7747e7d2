// The encodings binary peak arrays use in the file formats, written the plain way so
// that tests and benchmarks can make arrays for the decoders: base64 with padding, zlib
// streams and the three MS-Numpress compressions.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace kavro {
namespace testsupport {

inline std::string base64(const unsigned char* bytes, std::size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < n) {
        const unsigned v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

inline std::string base64(const std::string& bytes) {
    return base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

inline std::string base64(const std::vector<unsigned char>& bytes) { return base64(bytes.data(), bytes.size()); }

// A zlib (RFC 1950) stream of `bytes` at level 6, as the writers of the formats use.
inline std::string zlibCompress(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// A deflate stream of `bytes` at `level` with `windowBits` of history, in zlib's reading
// of windowBits: 8..15 a zlib stream, +16 a gzip member.
inline std::string deflateWith(const std::string& bytes, int level, int windowBits = 15) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(z.total_out);
    return out;
}

inline std::vector<unsigned char> zlibCompress(const std::vector<unsigned char>& bytes) {
    const std::string packed = zlibCompress(std::string(bytes.begin(), bytes.end()));
    return std::vector<unsigned char>(packed.begin(), packed.end());
}

// MS-Numpress encodings of known values, written from the format: half-byte integers
// (a head giving the leading zero or 0xF half-bytes, then the rest least significant
// first), packed high half first with a zero half as padding.
class HalfByteWriter {
public:
    void put(std::uint32_t x) {
        unsigned lead = 0;
        if ((x >> 28) == 0xF) {
            while (lead < 7 && ((x >> (28 - 4 * lead)) & 0xF) == 0xF) ++lead;
            half(8 + lead);
        } else {
            while (lead < 8 && ((x >> (28 - 4 * lead)) & 0xF) == 0) ++lead;
            half(lead);
        }
        for (unsigned i = 0; i < 8 - lead; ++i) half((x >> (4 * i)) & 0xF);
    }
    std::string bytes() const { return bytes_; }

private:
    void half(unsigned h) {
        if (odd_)
            bytes_.back() = static_cast<char>(static_cast<unsigned char>(bytes_.back()) | h);
        else
            bytes_ += static_cast<char>(h << 4);
        odd_ = !odd_;
    }
    std::string bytes_;
    bool odd_ = false;
};

inline std::string bigEndianDouble(double f) {
    std::uint64_t bits;
    std::memcpy(&bits, &f, 8);
    std::string out;
    for (int i = 7; i >= 0; --i) out += static_cast<char>(bits >> (8 * i));
    return out;
}

inline std::string littleEndian(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// Linear prediction over fixed-point integers round(v * fixedPoint).
inline std::string numpressLinear(const std::vector<double>& values, double fixedPoint) {
    std::string out = bigEndianDouble(fixedPoint);
    std::vector<std::int64_t> ints;
    for (double v : values) ints.push_back(static_cast<std::int64_t>(std::llround(v * fixedPoint)));
    for (std::size_t i = 0; i < ints.size() && i < 2; ++i) out += littleEndian(static_cast<std::uint64_t>(ints[i]), 4);
    HalfByteWriter rest;
    for (std::size_t i = 2; i < ints.size(); ++i)
        rest.put(static_cast<std::uint32_t>(ints[i] - (2 * ints[i - 1] - ints[i - 2])));
    return out + rest.bytes();
}

// Positive integers, each round(v).
inline std::string numpressPic(const std::vector<double>& values) {
    HalfByteWriter out;
    for (double v : values) out.put(static_cast<std::uint32_t>(std::llround(v)));
    return out.bytes();
}

// Short logged floats: round(log(v + 1) * fixedPoint) as 16-bit integers.
inline std::string numpressSlof(const std::vector<double>& values, double fixedPoint) {
    std::string out = bigEndianDouble(fixedPoint);
    for (double v : values) out += littleEndian(static_cast<std::uint64_t>(std::lround(std::log(v + 1) * fixedPoint)), 2);
    return out;
}

}  // namespace testsupport
}  // namespace kavro
