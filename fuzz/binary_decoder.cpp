// Peak-array decoding in all eight configurations (precision, byte order, compression:
// the low three bits of the first byte). Bit 3 takes the rest as raw bytes and
// base64-encodes them first, so that the zlib path sees the fuzzer's own byte streams;
// bit 4 then also compresses them, so that it sees valid zlib streams of any content.
// Bit 5 bounds the values to (top two bits) * 7; without it, the top two bits choose an
// MS-Numpress decoder (none, linear, pic, slof) after the same base64 and zlib steps,
// checked for its failures only. Other uncompressed results are checked against a
// plain group-by-group base64 decoder (white space skipped, any other foreign byte,
// early padding or a short last group refused), zlib results against zlib's own
// inflate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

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

// Groups of four after dropping XML white space, "=" a pad. False when the text holds
// any other byte outside the alphabet, anything but pads after a pad, or a last group
// short of four: the decoder must refuse such text.
bool unbase64(const std::string& text, std::string& out) {
    std::string chars;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padded = true;
        } else if (!c || !std::strchr(kAlphabet, c) || padded) {
            return false;
        }
        chars += c;
    }
    if (chars.size() % 4) return false;  // a character lost or blanked
    for (std::size_t i = 0; i < chars.size(); i += 4) {
        std::uint32_t acc = 0;
        int pads = 0;
        for (std::size_t k = 0; k < 4 && i + k < chars.size(); ++k) {
            if (chars[i + k] == '=')
                ++pads;
            else
                acc |= static_cast<std::uint32_t>(std::strchr(kAlphabet, chars[i + k]) - kAlphabet) << (18 - 6 * k);
        }
        for (int k = 0; k < 3 - std::min(pads, 3); ++k) out += static_cast<char>(acc >> (16 - 8 * k));
    }
    return true;
}

// zlib's inflate up to the end of the stream; false when the stream is bad or cut.
bool inflateAll(const std::string& in, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) std::abort();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char chunk[65536];
    int ret;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (ret == Z_OK);
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

std::vector<double> values(std::string bytes, const BinaryDataEncoder::Config& config) {
    const std::size_t width = config.precision == BinaryDataEncoder::Precision_64 ? 8 : 4;
    std::vector<double> v;
    for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
        unsigned char b[8];
        std::memcpy(b, bytes.data() + i, width);
        if (config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian)
            for (std::size_t k = 0; k < width / 2; ++k) std::swap(b[k], b[width - 1 - k]);
        if (width == 8) {
            double d;
            std::memcpy(&d, b, 8);
            v.push_back(d);
        } else {
            float f;
            std::memcpy(&f, b, 4);
            v.push_back(f);
        }
    }
    return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    BinaryDataEncoder::Config config;
    config.precision = static_cast<BinaryDataEncoder::Precision>(data[0] & 1);
    config.byteOrder = static_cast<BinaryDataEncoder::ByteOrder>((data[0] >> 1) & 1);
    config.compression = static_cast<BinaryDataEncoder::Compression>((data[0] >> 2) & 1);
    if (!(data[0] & 32)) config.numpress = static_cast<kavro::msdata::numpress::Kind>(data[0] >> 6);
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 8) {
        if (data[0] & 16) {
            uLongf n = compressBound(static_cast<uLong>(text.size()));
            std::string packed(n, '\0');
            compress(reinterpret_cast<Bytef*>(&packed[0]), &n, reinterpret_cast<const Bytef*>(text.data()),
                     static_cast<uLong>(text.size()));
            packed.resize(n);
            text = packed;
        }
        text = base64(text);
    }

    const std::size_t maxValues = data[0] & 32 ? (data[0] >> 6) * 7u : SIZE_MAX;
    std::vector<double> result(1, -1.0);
    bool ok = true;
    try {
        BinaryDataEncoder(config).decode(text, result, maxValues);
    } catch (const std::exception& e) {
        kavro::fuzz::expectMessage(e);
        ok = false;
        if (result.size() != 1 || result[0] != -1.0) std::abort();  // failures leave result alone
    }
    if (text.empty()) {
        if (!ok || result.size() != 1) std::abort();
        return 0;
    }
    // MS-Numpress: any bytes may fail, but only with its message and within the buffer.
    if (config.numpress != kavro::msdata::numpress::None) return 0;

    const std::size_t width = config.precision == BinaryDataEncoder::Precision_64 ? 8 : 4;
    std::string bytes;
    if (!unbase64(text, bytes)) {
        if (ok) std::abort();  // foreign bytes, early padding or a short group must not decode
        return 0;
    }
    if (config.compression == BinaryDataEncoder::Compression_Zlib && !bytes.empty()) {
        std::string inflated;
        if (!inflateAll(bytes, inflated)) return 0;  // a bad stream may fail in any way but a crash
        bytes = inflated;
        if (maxValues != SIZE_MAX && bytes.size() > (maxValues + 1) * width)
            bytes.resize((maxValues + 1) * width);  // inflation stops one value past the bound
        if (ok == (bytes.size() % width != 0)) std::abort();  // a stream of nothing is an empty array
    } else if (ok != (bytes.size() % width == 0)) {
        std::abort();
    }
    if (ok && !sameBits(result, values(bytes, config))) std::abort();
    return 0;
}
