#include "msdata/codec/Base64Encode.hpp"

#include <cstdint>
#include <cstring>

namespace kavro {
namespace msdata {
namespace base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value, first character in the low byte: half a
// group per load.
struct PairTable {
    std::uint16_t pair[4096];
};

constexpr PairTable makePairTable() {
    PairTable t{};
    for (unsigned v = 0; v < 4096; ++v)
        t.pair[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                               static_cast<unsigned char>(kAlphabet[v & 63]) << 8);
    return t;
}

constexpr PairTable kPairs = makePairTable();

// Four characters of the three bytes at `in`.
inline void encodeGroup(const unsigned char* in, char* out) {
    const std::uint32_t v = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
    const std::uint16_t hi = kPairs.pair[v >> 12], lo = kPairs.pair[v & 0xFFF];
    std::memcpy(out, &hi, 2);
    std::memcpy(out + 2, &lo, 2);
}

}  // namespace

void encode(const unsigned char* data, std::size_t size, char* out) {
    std::size_t i = 0;
    // Four groups (12 bytes in, 16 characters out) per round.
    for (; i + 12 <= size; i += 12, out += 16) {
        encodeGroup(data + i, out);
        encodeGroup(data + i + 3, out + 4);
        encodeGroup(data + i + 6, out + 8);
        encodeGroup(data + i + 9, out + 12);
    }
    for (; i + 3 <= size; i += 3, out += 4) encodeGroup(data + i, out);
    const std::size_t rest = size - i;
    if (rest == 0) return;
    const unsigned char last[3] = {data[i], rest > 1 ? data[i + 1] : static_cast<unsigned char>(0), 0};
    encodeGroup(last, out);
    out[3] = '=';
    if (rest == 1) out[2] = '=';
}

}  // namespace base64
}  // namespace msdata
}  // namespace kavro
