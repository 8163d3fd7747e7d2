#include "msdata/codec/ZlibDeflate.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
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

}  // namespace

void deflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, int level) {
    level = std::clamp(level, kDeflateLevelMin, kDeflateLevelMax);
    DeflateState& state = threadState();
    isal_zstream& s = state.stream;
    isal_deflate_init(&s);
    s.gzip_flag = IGZIP_ZLIB;
    s.level = static_cast<std::uint32_t>(level);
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
