// Input stream buffer over a gzip file that delivers the decompressed content of its
// first member, with seeks in decompressed coordinates.
//
// Sequential reads inflate straight into a 256 KiB get area. After a seek the get area
// starts at the target with a fill of 16 KiB (or the size of the read in progress), and
// further refills, doubling in size, append to it until the buffer is full, so a small
// read after a seek does not pay for a full buffer and a seek back to where the last
// seek went costs nothing. The first seek that cannot be served by moving
// inside the get area builds an index in one pass over the file: a checkpoint at the
// first deflate block boundary after every 1,048,576 bytes of output, each holding
// {output offset, input offset, unused bits of the last input byte, the 32 KiB of
// output before it}. A seek then restores the nearest checkpoint at or before the
// target, or goes on from where the decoder stands when that lies between the two,
// and inflates forward (about 1 MiB at most, typically half that).
// Checkpoints cost about 32 KiB per MiB of decompressed data.
//
// Nothing throws (except std::bad_alloc for the buffers): a bad header, corrupt data
// or a read error show as end of file, and seeks fail (return -1) once the decoder
// has met corrupt data or a read error. A truncated file reads as far as it is valid
// and then ends. Members after the first, and the trailer's CRC and length, are
// ignored.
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
    // Decompressed offsets of the checkpoints, ascending (empty until the first seek
    // that needs them).
    std::vector<std::int64_t> checkpointOffsets() const;
    // Bytes held by the checkpoints (their windows and records).
    std::size_t checkpointBytes() const;

protected:
    // Next byte of decompressed content; end of file past the end of the first member,
    // at the first corrupt byte, after a read error, or where a truncated file stops.
    int_type underflow() override;
    // Copies from the get area; refills ask for the rest of the request (up to the
    // get area's size), so a large read after a seek is not split into small fills.
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    // Returns the new decompressed position, or -1 when the file is not open, `which`
    // lacks std::ios_base::in, the decoder has failed (corrupt data, read error), the
    // target is negative, or (from the end) the index could not be built. A target
    // beyond the end is accepted; reading there yields end of file. Seeking from the
    // end builds the index if it does not exist yet: one full pass over the file.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    int_type fillFrom(char_type* dst, std::size_t want);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace util
}  // namespace kavro
