#include "msdata/codec/ZlibDeflate.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kavro {
namespace msdata {

namespace {

// Largest piece handed to ISA-L at once; its counters are 32 bits wide.
constexpr std::size_t kMaxPiece = std::size_t(1) << 30;

// Level buffer sizes ISA-L asks for, per level (level 0 needs none).
constexpr std::uint32_t kLevelBuffer[4] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};

// One encoder state and level buffer per thread and level, made on first use.
struct DeflateState {
    isal_zstream stream;
    std::unique_ptr<unsigned char[]> levelBuffer[4];
};

DeflateState& threadState() {
    thread_local std::unique_ptr<DeflateState> state(new DeflateState);
    return *state;
}

// The fixed Huffman code of level 0: made from the symbol counts of a sample of typical
// array bytes (ascending 64-bit m/z values and 32-bit intensities, drawn by a fixed
// generator), so it is the same in every process; it gives every symbol a code.
const isal_hufftables& arrayHuffmanCode() {
    static const isal_hufftables code = [] {
        std::vector<unsigned char> sample;
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        for (int array = 0; array < 16; ++array) {
            double mz = 300.0;
            for (int k = 0; k < 1000; ++k) {
                mz += static_cast<double>(next() >> 11) * 0x1.0p-53 * 3.0;
                unsigned char b[8];
                std::memcpy(b, &mz, 8);
                sample.insert(sample.end(), b, b + 8);
            }
            for (int k = 0; k < 1000; ++k) {
                // Log-normal-like: an exponent spread over a few octaves, a random mantissa.
                const float v = static_cast<float>(std::ldexp(1.0 + static_cast<double>(next() >> 11) * 0x1.0p-53,
                                                              8 + static_cast<int>(next() % 12)));
                unsigned char b[4];
                std::memcpy(b, &v, 4);
                sample.insert(sample.end(), b, b + 4);
            }
        }
        isal_huff_histogram histogram;
        std::memset(&histogram, 0, sizeof histogram);
        isal_update_histogram(sample.data(), static_cast<int>(sample.size()), &histogram);
        isal_hufftables table;
        isal_create_hufftables(&table, &histogram);
        return table;
    }();
    return code;
}

}  // namespace

void deflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, int level) {
    level = std::clamp(level, kDeflateLevelMin, kDeflateLevelMax);
    DeflateState& state = threadState();
    isal_zstream& s = state.stream;
    isal_deflate_init(&s);
    s.gzip_flag = IGZIP_ZLIB;
    s.level = static_cast<std::uint32_t>(level);
    if (level == 0) s.hufftables = const_cast<isal_hufftables*>(&arrayHuffmanCode());
    if (kLevelBuffer[level]) {
        if (!state.levelBuffer[level]) state.levelBuffer[level].reset(new unsigned char[kLevelBuffer[level]]);
        s.level_buf = state.levelBuffer[level].get();
        s.level_buf_size = kLevelBuffer[level];
    }
    s.flush = NO_FLUSH;

    const std::size_t start = out.size();
    // Stored blocks bound the output: 5 bytes per 64 KiB block, header and trailer.
    std::size_t capacity = start + size + size / 1024 + 64;
    out.resize(capacity);
    std::size_t written = start, consumed = 0;
    while (true) {
        const std::size_t piece = std::min(size - consumed, kMaxPiece);
        s.next_in = const_cast<unsigned char*>(data + consumed);
        s.avail_in = static_cast<std::uint32_t>(piece);
        s.end_of_stream = consumed + piece == size ? 1 : 0;
        if (written == capacity) {
            capacity += capacity / 2 + 64;
            out.resize(capacity);
        }
        const std::size_t room = std::min(capacity - written, kMaxPiece);
        s.next_out = out.data() + written;
        s.avail_out = static_cast<std::uint32_t>(room);
        const int ret = isal_deflate(&s);
        if (ret != COMP_OK) {
            out.resize(start);
            throw std::runtime_error("[deflateZlib()] ISA-L error " + std::to_string(ret) + ".");
        }
        written += room - s.avail_out;
        consumed += piece - s.avail_in;
        if (s.internal_state.state == ZSTATE_END) break;
    }
    out.resize(written);
}

}  // namespace msdata
}  // namespace kavro
