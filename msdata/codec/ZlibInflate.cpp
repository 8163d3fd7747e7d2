#include "msdata/codec/ZlibInflate.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <ios>
#include <memory>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filter/zlib.hpp>

namespace kavro {
namespace msdata {

namespace {

// ---------------------------------------------------------------------------------
// libdeflate: a whole stream in one call into a buffer of known size

// Room set aside for a stream whose bound is larger: at most this many times the
// stream's size plus 64 KiB, so that a bogus declared length allocates no more.
constexpr std::size_t kMaxRatio = 64;
constexpr std::size_t kMinRoom = std::size_t(64) << 10;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread (about 10 KB, set up once).
libdeflate_decompressor* threadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
    return d.get();
}

// ---------------------------------------------------------------------------------
// ISA-L: the fast path for the streams every encoder writes

// Largest piece handed to ISA-L at once; its counters are 32 bits wide.
constexpr std::size_t kMaxPiece = std::size_t(1) << 30;

// One decoder state per thread (about 90 KB, set up once, reset per stream).
inflate_state& threadState() {
    thread_local std::unique_ptr<inflate_state> state(new inflate_state);
    return *state;
}

// Inflates with ISA-L a zlib stream whose header asks for nothing ISA-L lacks: deflate
// with a 32 KiB window and no preset dictionary. Returns true when the stream ended with
// a matching adler32 and at most `limit` bytes in `out`; otherwise `out` is as it was and
// zlib redoes the stream, so that every failure, and what an over-long stream yields,
// stays exactly zlib's. (ISA-L accepts a Huffman code with unused codes, which zlib
// refuses; no encoder writes one, and such a stream passes only with a matching check.)
bool inflateFast(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit) {
    if (size < 2 || size - 2 > UINT32_MAX) return false;
    const unsigned cmf = data[0], flg = data[1];
    if (cmf != 0x78 || (flg & 0x20) || (cmf * 256 + flg) % 31 != 0) return false;
    const std::size_t start = out.size();
    if (start >= limit) return false;

    inflate_state& state = threadState();
    isal_inflate_init(&state);
    state.crc_flag = ISAL_ZLIB_NO_HDR_VER;  // raw deflate, then the adler32 trailer checked
    state.next_in = const_cast<unsigned char*>(data + 2);
    state.avail_in = static_cast<std::uint32_t>(size - 2);

    std::size_t written = start;
    std::size_t capacity = std::min(limit, start + std::max<std::size_t>(size * 4, 4096));
    while (true) {
        out.resize(capacity);
        const std::size_t room = std::min(capacity - written, kMaxPiece);
        state.next_out = out.data() + written;
        state.avail_out = static_cast<std::uint32_t>(room);
        const int ret = isal_inflate(&state);
        written += room - state.avail_out;
        if (ret != ISAL_DECOMP_OK) break;
        if (state.block_state == ISAL_BLOCK_FINISH) {
            out.resize(written);
            return true;
        }
        if (state.avail_out != 0 || written == limit) break;  // input ended first, or output reached the limit
        if (written == capacity) capacity = std::min(limit, start + 2 * (capacity - start));
    }
    out.resize(start);
    return false;
}

// ---------------------------------------------------------------------------------
// zlib through the filter: every other stream, and the errors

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

void inflateFilter(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit) {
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

}  // namespace

std::size_t zlibRoom(std::size_t size, std::size_t limit) {
    const std::size_t cap = size < (SIZE_MAX - kMinRoom) / kMaxRatio ? kMinRoom + size * kMaxRatio : SIZE_MAX;
    return std::min(limit, cap);
}

bool inflateZlibWhole(const unsigned char* data, std::size_t size, unsigned char* out, std::size_t room,
                      std::size_t& written) {
    // Only the usual header: zlib alone checks a smaller window's distances.
    if (size < 2 || data[0] != 0x78 || room == 0) return false;
    libdeflate_decompressor* d = threadDecompressor();
    if (!d) return false;
    std::size_t consumed = 0;
    return libdeflate_zlib_decompress_ex(d, data, size, out, room, &consumed, &written) == LIBDEFLATE_SUCCESS;
}

void inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit) {
    const std::size_t start = out.size();
    const std::size_t room = start < limit ? zlibRoom(size, limit - start) : 0;
    if (room) {
        out.resize(start + room);
        std::size_t written = 0;
        if (inflateZlibWhole(data, size, out.data() + start, room, written)) {
            out.resize(start + written);
            return;
        }
        out.resize(start);
    }
    if (!inflateFast(data, size, out, limit)) inflateFilter(data, size, out, limit);
}

}  // namespace msdata
}  // namespace kavro
