// Access points of a gzip file: places where inflating can start again from plain data
// alone, as saved with a gzip index (gzip_saved_index.hpp).
//
// A point lies on a deflate block boundary, which zlib's inflate reports (Z_BLOCK): the
// compressed byte and bit where the next block begins, the decompressed offset there,
// and the member's last output bytes before it (at most 32 KiB, the history a back
// reference can reach). Beside them travel the member's running CRC-32 and length, so
// that its trailer is still checked when decoding starts at the point, and the CRC-32 of
// the output from the point to the next one (or to the end of the content): a reader
// decodes that span and compares before it trusts the point, so that a point that does
// not fit the file (a changed file, a damaged or crafted index) is found before anything
// decoded from it is served. The CRC-32 of the file's bytes of each span (from the byte
// the point begins in to the one the next begins in, the last to the file's end) lets a
// decoder that passes through a span check it before serving it, at the cost of reading
// its compressed bytes once more.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavro {
namespace util {

// What a point is, as plain numbers; the saved index keeps these beside its window.
struct GzipPointFields {
    std::int64_t in = 0;             // first whole compressed byte after the point
    int bits = 0;                    // 0-7: the point begins that many bits before `in`
    std::int64_t out = 0;            // decompressed offset of the point
    std::int64_t member = 1;         // the member it lies in, from 1
    std::uint32_t memberCrc = 0;     // CRC-32 of the member's output before the point
    std::uint32_t memberLength = 0;  // the member's output before the point, mod 2^32
    std::uint32_t spanCrc = 0;       // CRC-32 of the output from here to the next point or the end
    std::uint32_t inCrc = 0;         // CRC-32 of the file's bytes from here to the next point or the file's end
};

struct GzipAccessPoint : GzipPointFields {
    std::string window;              // the member's last output before the point, at most 32 KiB
};

struct GzipAccessPoints {
    std::int64_t size = 0;                // decompressed length of the content
    std::vector<GzipAccessPoint> points;  // ascending; the first at offset 0
};

constexpr std::size_t kAccessWindow = 32768;  // deflate's reach back

// The first file byte of a point's span: the byte it begins in.
inline std::int64_t spanStart(std::int64_t in, int bits) { return bits > 0 ? in - 1 : in; }

// CRC-32 of the `length` bytes at `offset` of the file open at `fd`; false when they
// cannot all be read.
bool fileCrc(int fd, std::int64_t offset, std::int64_t length, std::uint32_t& crc);

// Builds the access points of the gzip file open at `fd` in one pass, a point at the
// first block boundary `spacing` or more bytes of output after the last one. The content
// is every member, up to bytes after a complete member that do not start another one (as
// GzipIndex reads it). Returns false when the file is not whole and valid gzip data or
// cannot be read (`points` unspecified); throws std::bad_alloc when memory runs out.
bool buildAccessPoints(int fd, std::int64_t spacing, GzipAccessPoints& points);

}  // namespace util
}  // namespace kavro
