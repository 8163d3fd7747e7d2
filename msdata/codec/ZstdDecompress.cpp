#include "msdata/codec/ZstdDecompress.hpp"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <string>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

// Window logs accepted: 2 MiB always (what compressors at the usual levels use for a
// stream of unknown length), up to 128 MiB (the decoders' usual limit) for an array
// declared that large.
constexpr int kMinWindowLog = 21;
constexpr int kMaxWindowLog = 27;

// A frame whose recorded content size is at most kUpFrontRatio times its own length plus
// kUpFrontSlack is decoded in one call into a buffer of that size (peak arrays shrink
// 1.5 to 4 times); a larger claim is not trusted for an allocation.
constexpr std::size_t kUpFrontRatio = 16;
constexpr std::size_t kUpFrontSlack = 64 * 1024;

struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// One decompression context per thread, made once and reset for every array.
ZSTD_DCtx& threadContext() {
    thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
    if (!context) throw std::bad_alloc();
    return *context;
}

[[noreturn]] void fail(const std::string& message) {
    throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::decode()] " + message);
}

[[noreturn]] void tooLarge() { fail("zstd data larger than the array's declared length."); }

[[noreturn]] void corrupt(std::size_t code) {
    fail(std::string("Corrupt zstd data: ") + ZSTD_getErrorName(code) + ".");
}

// Whether the `n` bytes at `p` can start a frame (zstd or skippable); a shorter text
// than a magic number can when it begins like the zstd one.
bool startsFrame(const unsigned char* p, std::size_t n) {
    static const unsigned char magic[4] = {0x28, 0xB5, 0x2F, 0xFD};
    if (n < 4) return std::equal(p, p + n, magic);
    const unsigned long m = p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned long>(p[3]) << 24;
    return m == 0xFD2FB528UL || (m & 0xFFFFFFF0UL) == 0x184D2A50UL;
}

// Window log that covers `limit` bytes, between kMinWindowLog and kMaxWindowLog.
int windowLogFor(std::size_t limit) {
    int log = kMinWindowLog;
    while (log < kMaxWindowLog && (std::size_t(1) << log) < limit) ++log;
    return log;
}

}  // namespace

void decompressZstd(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit) {
    const std::size_t start = out.size();
    if (start > limit) tooLarge();
    ZSTD_DCtx& dctx = threadContext();
    ZSTD_DCtx_reset(&dctx, ZSTD_reset_session_and_parameters);
    ZSTD_DCtx_setParameter(&dctx, ZSTD_d_windowLogMax, windowLogFor(limit - start));
    try {
        std::size_t used = 0;
        std::size_t written = start;
        // A frame starts at `used` whenever `inFrame` is false.
        bool inFrame = false;
        std::size_t capacity = std::min(limit, start + std::max<std::size_t>(4 * size, 4096));
        while (used < size || inFrame) {
            if (!inFrame) {
                // A recorded content size that cannot fit is refused before any decoding.
                const unsigned long long content = ZSTD_getFrameContentSize(data + used, size - used);
                if (!startsFrame(data + used, size - used))
                    fail("Corrupt zstd data: no zstd frame at byte " + std::to_string(used) + ".");
                // A header cut short or damaged (size unknown) is the decoder's to report.
                const bool sized = content != ZSTD_CONTENTSIZE_ERROR && content != ZSTD_CONTENTSIZE_UNKNOWN;
                if (sized && content > limit - written) tooLarge();
                // A whole frame of known size is decoded in one call straight into `out`:
                // no window buffer of the decoder's own, no copy out of it. Only a size
                // the frame's own length plausibly holds is allocated up front; others
                // grow with what the decoder really writes.
                const std::size_t frameSize = sized ? ZSTD_findFrameCompressedSize(data + used, size - used) : 0;
                if (sized && !ZSTD_isError(frameSize) && content <= kUpFrontRatio * frameSize + kUpFrontSlack) {
                    const std::size_t end = written + static_cast<std::size_t>(content);
                    if (end > capacity) capacity = end;
                    out.resize(capacity);
                    const std::size_t got = ZSTD_decompressDCtx(&dctx, out.data() + written, end - written, data + used, frameSize);
                    if (ZSTD_isError(got)) corrupt(got);
                    if (got != end - written) fail("Corrupt zstd data: frame shorter than its recorded size.");
                    written = end;
                    used += frameSize;
                    continue;
                }
                inFrame = true;
            }
            if (written == capacity && capacity < limit)
                capacity = std::min(limit, start + 2 * std::max<std::size_t>(capacity - start, 4096));
            out.resize(capacity);
            ZSTD_inBuffer in = {data, size, used};
            ZSTD_outBuffer o = {out.data(), capacity, written};
            const std::size_t ret = ZSTD_decompressStream(&dctx, &o, &in);
            if (ZSTD_isError(ret)) {
                if (ZSTD_getErrorCode(ret) == ZSTD_error_frameParameter_windowTooLarge) tooLarge();
                corrupt(ret);
            }
            const bool progressed = in.pos != used || o.pos != written;
            used = in.pos;
            written = o.pos;
            if (ret == 0) {
                inFrame = false;  // frame done; the next one, if any, starts at `used`
            } else if (!progressed) {
                // Stuck: with room left the input ended inside the frame, else it is too long.
                if (written == capacity) tooLarge();
                fail("Truncated zstd frame.");
            }
        }
        out.resize(written);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

}  // namespace msdata
}  // namespace kavro
