/*
 * Compresses a byte buffer into one Zstandard frame appended to a caller's vector, using a
 * compression context kept per thread so repeated calls avoid creating one each time.
 */
#include "msdata/codec/ZstdCompress.hpp"

#include <zstd.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace kavro {
namespace msdata {

namespace {

struct ContextDeleter {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// One compression context per thread, kept between arrays.
ZSTD_CCtx* threadContext() {
    thread_local std::unique_ptr<ZSTD_CCtx, ContextDeleter> context(ZSTD_createCCtx());
    if (!context) throw std::bad_alloc();
    return context.get();
}

}  // namespace

void compressZstd(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, int level) {
    const std::size_t start = out.size();
    // Growing by the library's worst-case bound gives the single call enough room; the tail is
    // trimmed to the real length afterwards.
    out.resize(start + ZSTD_compressBound(size));
    const std::size_t n = ZSTD_compressCCtx(threadContext(), out.data() + start, out.size() - start, data, size, level);
    if (ZSTD_isError(n)) {
        out.resize(start);
        throw std::runtime_error(std::string("[compressZstd()] ") + ZSTD_getErrorName(n) + ".");
    }
    out.resize(start + n);
}

}  // namespace msdata
}  // namespace kavro
