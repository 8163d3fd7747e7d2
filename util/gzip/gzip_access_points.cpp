/*
 * Builds a gzip file's access points in one pass of zlib's inflate and checksums file bytes.
 * buildAccessPoints inflates every member in Z_BLOCK mode, keeping a running CRC-32 of the output.
 * At each block boundary at least spacing past the last point, it closes that point's span CRC and
 * records a new point with its window. A second pass then checksums each point's file span through
 * fileCrc.
 */
#include "util/gzip/gzip_access_points.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include <isa-l/crc.h>
#include <unistd.h>
#include <zlib.h>

namespace kavro {
namespace util {

namespace {

constexpr std::size_t kInputChunk = 131072;
constexpr std::size_t kOutputChunk = 262144;

// zlib's inflate over a gzip member, ended on every way out.
struct Inflater {
    z_stream strm{};
    bool ready = false;
    // 15 + 16 asks for a 32 KiB window and a gzip wrapper, so zlib parses each header and checks
    // each member's CRC-32 and length.
    Inflater() { ready = inflateInit2(&strm, 15 + 16) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&strm);
    }
};

}  // namespace

bool buildAccessPoints(int fd, std::int64_t spacing, GzipAccessPoints& result) {
    result = GzipAccessPoints();
    Inflater z;
    if (!z.ready) throw std::bad_alloc();
    z_stream& strm = z.strm;
    std::unique_ptr<unsigned char[]> in(new unsigned char[kInputChunk]);
    std::unique_ptr<unsigned char[]> out(new unsigned char[kOutputChunk]);
    std::int64_t fileAt = 0;  // file offset just past the input buffer's content
    bool endOfFile = false;
    // Reads the next chunk after what the input buffer holds; false on a read error.
    auto refill = [&]() {
        // Unread bytes move to the buffer's front so that the next read appends after them; this
        // matters when a member ends with fewer than two bytes left.
        if (strm.avail_in > 0 && strm.next_in != in.get()) {
            for (uInt k = 0; k < strm.avail_in; ++k) in[k] = strm.next_in[k];
        }
        strm.next_in = in.get();
        for (;;) {
            const ssize_t got = ::pread(fd, in.get() + strm.avail_in, kInputChunk - strm.avail_in, static_cast<off_t>(fileAt));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) endOfFile = true;
            fileAt += got;
            strm.avail_in += static_cast<uInt>(got);
            return true;
        }
    };
    std::int64_t total = 0;
    std::int64_t member = 1;
    std::uint32_t span = 0;
    int stalled = 0;
    for (;;) {
        if (strm.avail_in == 0 && !endOfFile && !refill()) return false;
        strm.next_out = out.get();
        strm.avail_out = kOutputChunk;
        const uInt availBefore = strm.avail_in;
        const int ret = inflate(&strm, Z_BLOCK);
        const std::size_t made = kOutputChunk - strm.avail_out;
        span = crc32_gzip_refl(span, out.get(), made);
        total += static_cast<std::int64_t>(made);
        if (ret == Z_MEM_ERROR) throw std::bad_alloc();
        if (ret == Z_STREAM_END) {
            // Another member follows only where its magic bytes stand; anything else ends
            // the content.
            if (strm.avail_in < 2 && !endOfFile && !refill()) return false;
            if (strm.avail_in < 2 || strm.next_in[0] != 0x1F || strm.next_in[1] != 0x8B) break;
            // inflateReset keeps the gzip mode and zeroes total_out, adler and the window, so the
            // next member's header is parsed from the bytes already buffered.
            if (inflateReset(&strm) != Z_OK) return false;
            ++member;
            continue;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) return false;  // damaged data, a bad header or trailer
        if (made == 0 && strm.avail_in == availBefore && !(strm.data_type & 128)) {
            // No progress: the file is cut short (or the decoder stuck, which zlib never is).
            if (endOfFile || ++stalled > 16) return false;
            continue;
        }
        stalled = 0;
        // Bit 128 means inflate stopped just after a block's end or a member's header; bit 64
        // means the member's last block is the one in progress.
        const bool boundary = (strm.data_type & 128) && !(strm.data_type & 64);
        // Example with spacing 1048576 and the last point at 0: a boundary at output 1048000 is
        // skipped, one at 1050000 becomes a point.
        if (!boundary || (!result.points.empty() && total - result.points.back().out < spacing)) continue;
        if (!result.points.empty()) result.points.back().spanCrc = span;
        span = 0;
        GzipAccessPoint point;
        // fileAt less the unread input is the first whole byte after the point; the low three bits
        // count unused bits of the byte before, so spanStart(5000, 3) is 4999.
        point.in = fileAt - strm.avail_in;
        point.bits = strm.data_type & 7;
        point.out = total;
        point.member = member;
        // In gzip mode adler is the member's running CRC-32 and total_out its output so far.
        point.memberCrc = static_cast<std::uint32_t>(strm.adler);
        point.memberLength = static_cast<std::uint32_t>(strm.total_out);
        point.window.resize(kAccessWindow);
        uInt length = 0;
        // The window holds up to 32 KiB of history, less early in a member, and is cut to the
        // length returned.
        if (inflateGetDictionary(&strm, reinterpret_cast<Bytef*>(&point.window[0]), &length) != Z_OK) return false;
        point.window.resize(length);
        result.points.push_back(std::move(point));
    }
    // With no boundary there is no point, and that counts as failure.
    if (result.points.empty()) return false;
    result.points.back().spanCrc = span;
    result.size = total;
    // The file's bytes of each span, read once more (from the page cache, as a rule).
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return false;
    for (std::size_t k = 0; k < result.points.size(); ++k) {
        const GzipAccessPoint& p = result.points[k];
        const std::int64_t from = spanStart(p.in, p.bits);
        const std::int64_t to = k + 1 < result.points.size()
                                    ? spanStart(result.points[k + 1].in, result.points[k + 1].bits)
                                    : static_cast<std::int64_t>(end);
        if (to < from || !fileCrc(fd, from, to - from, result.points[k].inCrc)) return false;
    }
    return true;
}

// Reads up to 128 KiB per pread, continuing the CRC-32; EINTR retries, while an error or a
// zero-byte read (the file ends first) fails. A length of 0 gives crc 0 and true.
bool fileCrc(int fd, std::int64_t offset, std::int64_t length, std::uint32_t& crc) {
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kInputChunk]);
    crc = 0;
    while (length > 0) {
        const ssize_t got = ::pread(fd, buf.get(), static_cast<std::size_t>(std::min<std::int64_t>(length, kInputChunk)),
                                    static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        crc = crc32_gzip_refl(crc, buf.get(), static_cast<std::uint64_t>(got));
        offset += got;
        length -= got;
    }
    return true;
}

}  // namespace util
}  // namespace kavro
