// Bytes [from, to) of a seekable stream as a stream buffer of their own, whose positions
// are those of the outer stream: for parsing one part of a document (a gzip member's
// content, say) with the parse held to that part. Reads go to the outer stream's buffer
// at the window's own offsets, so what that buffer raises (damaged gzip data) passes out.
#pragma once
#include <cstdint>
#include <istream>
#include <streambuf>

namespace kavro {
namespace msdata {

class StreamWindow : public std::streambuf {
public:
    StreamWindow(std::istream& outer, std::int64_t from, std::int64_t to);
    StreamWindow(const StreamWindow&) = delete;
    StreamWindow& operator=(const StreamWindow&) = delete;

protected:
    int_type underflow() override;
    // Only within the window; a position outside it fails (-1).
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    std::streambuf* outer_;
    std::int64_t from_, to_;
    std::int64_t next_;  // outer offset of the byte after the get area
    char buffer_[65536];
};

}  // namespace msdata
}  // namespace kavro
