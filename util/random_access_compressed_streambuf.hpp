// Input stream buffer over a gzip file that delivers its decompressed content (every
// member, see GzipIndex), with seeks in decompressed coordinates.
//
// This class is the buffering policy; decoding and checkpoints are GzipIndex's.
// Sequential reads inflate straight into a 256 KiB get area. After a seek the get area
// starts at the target with a fill of 16 KiB (or the size of the read in progress), and
// further refills, doubling in size, append to it until the buffer is full, so a small
// read after a seek does not pay for a full buffer and a seek back to where the last
// seek went costs nothing. A seek is served when the next read needs it: inside the get
// area by moving in it, elsewhere by GzipIndex::seek (at most about 1.25 MiB of
// inflation, none of it repeated for a short move forward, which goes on from where
// the decoder stands).
//
// Nothing throws (except std::bad_alloc for the buffers): a bad header, corrupt data
// or a read error show as end of file, and seeks fail (return -1) once a read has met
// corrupt data or a read error. A truncated file reads as far as it is valid and then
// ends. The trailers' CRC and length are not checked.
#pragma once
#include <cstdint>
#include <ios>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace kavro {
namespace util {

class random_access_compressed_streambuf : public std::streambuf {
public:
    // Opens `path` and checks its gzip header. Without std::ios_base::binary in `mode`
    // nothing is opened. When the file cannot be opened or its header is bad, every
    // read reports end of file and every seek fails.
    explicit random_access_compressed_streambuf(
        const char* path, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::binary);
    ~random_access_compressed_streambuf() override;

    random_access_compressed_streambuf(const random_access_compressed_streambuf&) = delete;
    random_access_compressed_streambuf& operator=(const random_access_compressed_streambuf&) = delete;

    // Whether the file is open and its header was accepted.
    bool is_open() const;
    // Decompressed offsets of the checkpoints decoding has recorded so far, ascending.
    std::vector<std::int64_t> checkpointOffsets() const;
    // Bytes held by the checkpoints.
    std::size_t checkpointBytes() const;
    // Bytes inflated since the file was opened.
    std::int64_t inflatedBytes() const;

protected:
    // Next byte of decompressed content; end of file past the end of the content, at
    // the first corrupt byte, after a read error, or where a truncated file stops.
    int_type underflow() override;
    // Copies from the get area; refills ask for the rest of the request (up to the
    // get area's size), so a large read after a seek is not split into small fills.
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    // Returns the new decompressed position, or -1 when the file is not open, `which`
    // lacks std::ios_base::in, the decoder has failed (corrupt data, read error), the
    // target is negative, or (from the end) a read error stops the scan to the end. A
    // target beyond the end is accepted; reading there yields end of file. The first
    // seek from the end decodes from the last checkpoint to the end, once.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    int_type fillFrom(char_type* dst, std::size_t want);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace util
}  // namespace kavro
