#include "msdata/codec/NumpressEncode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kavro {
namespace msdata {
namespace numpress {

namespace {

// The fixed point as the decoders read it: an IEEE double, most significant byte first.
void appendFixedPoint(double f, std::vector<unsigned char>& out) {
    std::uint64_t bits;
    std::memcpy(&bits, &f, 8);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

void appendUint32le(std::uint32_t v, std::vector<unsigned char>& out) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Packs half-bytes two to a byte, the first in the high half; a last odd one goes in a
// high half above a zero low half, which the decoders take for padding.
class HalfByteWriter {
public:
    explicit HalfByteWriter(std::vector<unsigned char>& out) : out_(out) {}

    // The code of x: a head h, then the significant half-bytes, least significant first.
    // For x whose top h half-bytes are 0 (h <= 8; 0 itself is the head 8 alone), h and
    // 8 - h half-bytes; for x whose top l half-bytes are 0xF (1 <= l <= 7), 8 + l and
    // 8 - l half-bytes; else 0 and all eight.
    void put(std::uint32_t x) {
        unsigned head, skip;
        if ((x & 0xF0000000u) == 0) {
            skip = 8;
            for (unsigned i = 0; i < 8; ++i)
                if (x & (0xF0000000u >> (4 * i))) {
                    skip = i;
                    break;
                }
            head = skip;
        } else if ((x & 0xF0000000u) == 0xF0000000u) {
            skip = 7;
            for (unsigned i = 0; i < 8; ++i) {
                const std::uint32_t m = 0xF0000000u >> (4 * i);
                if ((x & m) != m) {
                    skip = i;
                    break;
                }
            }
            head = skip + 8;
        } else {
            skip = 0;
            head = 0;
        }
        half(head);
        for (unsigned i = 0; i < 8 - skip; ++i) half((x >> (4 * i)) & 0xF);
    }

    void finish() {
        if (pending_) out_.push_back(static_cast<unsigned char>(high_ << 4));
        pending_ = false;
    }

private:
    void half(unsigned h) {
        if (pending_) {
            out_.push_back(static_cast<unsigned char>(high_ << 4 | h));
            pending_ = false;
        } else {
            high_ = h;
            pending_ = true;
        }
    }

    std::vector<unsigned char>& out_;
    unsigned high_ = 0;
    bool pending_ = false;
};

// The largest fixed point that keeps the first two values and every difference from
// the linear prediction within 31 bits (at least 1 when the values are all zero).
double linearFixedPoint(const double* data, std::size_t n) {
    double widest = n == 1 ? data[0] : std::max(data[0], data[1]);
    for (std::size_t i = 2; i < n; ++i) {
        const double extrapolated = data[i - 1] + (data[i - 1] - data[i - 2]);
        widest = std::max(widest, std::ceil(std::fabs(data[i] - extrapolated) + 1));
    }
    if (!(widest > 0)) widest = 1;
    return std::floor(2147483647.0 / widest);
}

}  // namespace

bool encodeLinear(const double* data, std::size_t n, std::vector<unsigned char>& out, double* fixedPoint) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(data[i]) || data[i] < 0) return false;
    const double f = n ? linearFixedPoint(data, n) : 1.0;
    if (!(f >= 1) || !std::isfinite(f)) return false;
    const std::size_t start = out.size();
    appendFixedPoint(f, out);
    if (fixedPoint) *fixedPoint = f;
    if (n == 0) return true;
    std::int64_t ints[3];
    ints[1] = static_cast<std::int64_t>(data[0] * f + 0.5);
    if (ints[1] > INT64_C(0xFFFFFFFF)) return out.resize(start), false;
    appendUint32le(static_cast<std::uint32_t>(ints[1]), out);
    if (n == 1) return true;
    ints[2] = static_cast<std::int64_t>(data[1] * f + 0.5);
    if (ints[2] > INT64_C(0xFFFFFFFF)) return out.resize(start), false;
    appendUint32le(static_cast<std::uint32_t>(ints[2]), out);
    HalfByteWriter halves(out);
    for (std::size_t i = 2; i < n; ++i) {
        ints[0] = ints[1];
        ints[1] = ints[2];
        const double scaled = data[i] * f + 0.5;
        if (scaled >= 9.2e18) return out.resize(start), false;
        ints[2] = static_cast<std::int64_t>(scaled);
        const std::int64_t diff = ints[2] - (2 * ints[1] - ints[0]);
        if (diff > INT32_MAX || diff < INT32_MIN) return out.resize(start), false;
        halves.put(static_cast<std::uint32_t>(static_cast<std::int32_t>(diff)));
    }
    halves.finish();
    return true;
}

bool encodePic(const double* data, std::size_t n, std::vector<unsigned char>& out) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(data[i]) || data[i] < -0.5 || data[i] + 0.5 >= 4294967296.0) return false;
    HalfByteWriter halves(out);
    for (std::size_t i = 0; i < n; ++i) halves.put(static_cast<std::uint32_t>(data[i] + 0.5));
    halves.finish();
    return true;
}

bool encodeSlof(const double* data, std::size_t n, std::vector<unsigned char>& out, double* fixedPoint) {
    double widest = 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(data[i]) || data[i] < 0) return false;
        widest = std::max(widest, std::log(data[i] + 1));
    }
    const double f = std::floor(65535.0 / widest);
    if (!(f >= 1)) return false;
    if (fixedPoint) *fixedPoint = f;
    appendFixedPoint(f, out);
    for (std::size_t i = 0; i < n; ++i) {
        const double scaled = std::log(data[i] + 1) * f + 0.5;
        const unsigned x = static_cast<unsigned>(std::min(scaled, 65535.0));
        out.push_back(static_cast<unsigned char>(x & 0xFF));
        out.push_back(static_cast<unsigned char>(x >> 8));
    }
    return true;
}

}  // namespace numpress
}  // namespace msdata
}  // namespace kavro
