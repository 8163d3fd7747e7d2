/*
 * Decodes the three MS-Numpress array compressions into doubles and maps each compression term to
 * its kind and whether zlib follows it. decode fills a local vector, dispatching on the kind. It
 * swaps that vector into `result` only after the decoder returns, so a throw from corrupt() leaves
 * `result` as it was. Linear and pic read their integers through HalfBytes; linear and slof first
 * read an 8-byte fixed point, most significant byte first.
 */
#include "msdata/codec/Numpress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace numpress {

namespace {

[[noreturn]] void corrupt() {
    throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::decode()] Corrupt MS-Numpress data.");
}

// The fixed point of linear and slof: an IEEE double stored most significant byte first.
double fixedPoint(const unsigned char* data) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | data[i];
    double f;
    std::memcpy(&f, &bits, 8);
    return f;
}

std::uint32_t uint32le(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Reads half-byte integers from a byte range, high half of each byte first.
class HalfBytes {
public:
    HalfBytes(const unsigned char* data, std::size_t size) : data_(data), halves_(2 * size) {}

    // False at the end, or at padding: a zero low half of the last byte.
    bool more() const {
        if (at_ == halves_) return false;
        // At an odd position, only the last half remains. A zero there is the padding an odd count
        // of half-bytes leaves, so it yields no value.
        return !(at_ + 1 == halves_ && (at_ & 1) && half(at_) == 0);
    }

    // The next integer: a head h, then 8 - h half-bytes (least significant first) above
    // h zero half-bytes, or for h > 8, 16 - h half-bytes below h - 8 half-bytes of 0xF.
    std::uint32_t next() {
        const unsigned head = take();
        // Head 6 gives 2 half-bytes with zeros above. Head 13 gives 3 half-bytes with five 0xF
        // half-bytes above, the high bits of a negative difference.
        const unsigned count = head <= 8 ? 8 - head : 16 - head;
        // Stops a truncated integer from reading past the last byte.
        if (halves_ - at_ < count) corrupt();
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) value |= std::uint32_t(take()) << (4 * i);
        if (head > 8)
            for (unsigned i = count; i < 8; ++i) value |= std::uint32_t(0xF) << (4 * i);
        return value;
    }

private:
    unsigned half(std::size_t i) const { return i & 1 ? data_[i / 2] & 0xF : data_[i / 2] >> 4; }
    unsigned take() { return half(at_++); }

    const unsigned char* data_;
    std::size_t halves_;
    std::size_t at_ = 0;
};

void decodeLinear(const unsigned char* data, std::size_t size, std::vector<double>& out, std::size_t maxValues) {
    // The only sizes accepted are 8 (fixed point only), 12 (one value) and 16 or more (two values,
    // then half-bytes).
    if (size < 8 || (size > 8 && size < 12) || (size > 12 && size < 16)) corrupt();
    const double f = fixedPoint(data);
    if (size == 8 || maxValues == 0) return;
    std::int64_t before = uint32le(data + 8);
    out.push_back(static_cast<double>(before) / f);
    if (size == 12 || maxValues == 1) return;
    std::int64_t last = uint32le(data + 12);
    out.push_back(static_cast<double>(last) / f);
    HalfBytes in(data + 16, size - 16);
    while (in.more() && out.size() < maxValues) {
        // Each step predicts the straight line through the two values before and adds the signed
        // difference. With before 100, last 110 and a difference of 3, next is 123. Using 64 bits
        // keeps the sum from wrapping.
        const std::int64_t next = 2 * last - before + static_cast<std::int32_t>(in.next());
        out.push_back(static_cast<double>(next) / f);
        before = last;
        last = next;
    }
}

void decodePic(const unsigned char* data, std::size_t size, std::vector<double>& out, std::size_t maxValues) {
    HalfBytes in(data, size);
    while (in.more() && out.size() < maxValues) out.push_back(static_cast<double>(in.next()));
}

void decodeSlof(const unsigned char* data, std::size_t size, std::vector<double>& out, std::size_t maxValues) {
    // After the fixed point, values are 2-byte little-endian, so an odd remainder is corrupt.
    if (size < 8 || (size - 8) % 2) corrupt();
    const double f = fixedPoint(data);
    for (std::size_t at = 8; at < size && out.size() < maxValues; at += 2) {
        const unsigned x = data[at] | unsigned(data[at + 1]) << 8;
        // Inverts the encoder's log(x + 1) * fixedPoint.
        out.push_back(std::exp(x / f) - 1);
    }
}

}  // namespace

Term termOf(cv::CVID cvid) {
    switch (static_cast<long long>(cvid)) {
    case MS_Numpress_linear: return {Linear, false};
    case MS_Numpress_pic: return {Pic, false};
    case MS_Numpress_slof: return {Slof, false};
    case MS_Numpress_linear_zlib: return {Linear, true};
    case MS_Numpress_pic_zlib: return {Pic, true};
    case MS_Numpress_slof_zlib: return {Slof, true};
    // Any other term, and a vocabulary's unrelated CVID, gives None without zlib.
    default: return {};
    }
}

void decode(Kind kind, const unsigned char* data, std::size_t size, std::vector<double>& result,
            std::size_t maxValues) {
    std::vector<double> values;
    // Capping at maxValues stops a large payload from reserving more than the caller will take.
    values.reserve(std::min(maxValues, 2 * size));
    switch (kind) {
    case Linear: decodeLinear(data, size, values, maxValues); break;
    case Pic: decodePic(data, size, values, maxValues); break;
    case Slof: decodeSlof(data, size, values, maxValues); break;
    case None: break;
    }
    result.swap(values);
}

}  // namespace numpress
}  // namespace msdata
}  // namespace kavro
