/*
 * Converts between values of W bytes stored one after another and the same values stored as W
 * planes of n bytes, plane i holding byte i of every value. unshuffleBytes rebuilds values from
 * planes for reading and shuffleBytes builds planes for writing. Both reject a size that is no
 * whole number of values before writing anything, then use a plain copy for width 1, a loop with
 * the width fixed at compile time for 2, 4 and 8, and a general loop otherwise.
 */
#include "msdata/codec/ByteShuffle.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

// Gathers the W planes into values of W bytes; W fixed at compile time for the usual widths.
template <std::size_t W>
void unshuffleFixed(const unsigned char* in, std::size_t n, unsigned char* out) {
    // Example with n = 3 and W = 2: planes a0 a1 a2 b0 b1 b2 come out as a0 b0 a1 b1 a2 b2, since
    // byte i of value j sits at i * n + j.
    for (std::size_t j = 0; j < n; ++j, out += W)
        for (std::size_t i = 0; i < W; ++i) out[i] = in[i * n + j];
}

// Scatters values of W bytes into W planes.
template <std::size_t W>
void shuffleFixed(const unsigned char* in, std::size_t n, unsigned char* out) {
    for (std::size_t j = 0; j < n; ++j, in += W)
        for (std::size_t i = 0; i < W; ++i) out[i * n + j] = in[i];
}

}  // namespace

void unshuffleBytes(const unsigned char* in, std::size_t size, std::size_t width, unsigned char* out) {
    // Rejecting width 0 here keeps the division below from dividing by zero.
    if (width == 0 || size % width)
        throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::decode()] Byte-shuffled array of " + std::to_string(size) +
                                         " bytes is not a whole number of " + std::to_string(width) + "-byte values.");
    const std::size_t n = size / width;
    switch (width) {
    // With one-byte values the planes already are the values; an empty input skips the copy.
    case 1: if (size) std::memcpy(out, in, size); return;
    case 2: unshuffleFixed<2>(in, n, out); return;
    case 4: unshuffleFixed<4>(in, n, out); return;
    case 8: unshuffleFixed<8>(in, n, out); return;
    default:
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < width; ++i) out[j * width + i] = in[i * n + j];
    }
}

void shuffleBytes(const unsigned char* in, std::size_t size, std::size_t width, unsigned char* out) {
    if (width == 0 || size % width)
        throw std::invalid_argument("[shuffleBytes()] " + std::to_string(size) + " bytes are not a whole number of " +
                                    std::to_string(width) + "-byte values.");
    const std::size_t n = size / width;
    switch (width) {
    case 1: if (size) std::memcpy(out, in, size); return;
    case 2: shuffleFixed<2>(in, n, out); return;
    case 4: shuffleFixed<4>(in, n, out); return;
    case 8: shuffleFixed<8>(in, n, out); return;
    default:
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < width; ++i) out[i * n + j] = in[j * width + i];
    }
}

}  // namespace msdata
}  // namespace kavro
