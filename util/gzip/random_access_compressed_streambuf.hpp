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
// A file whose first header is bad reads as empty and cannot seek. Once open, a file
// that is not what was written raises gzip_data_error naming the file: "gzip data
// are damaged (CRC mismatch, member N)" (or "length mismatch", or "invalid deflate
// data"), "gzip data end early (member N)" for a file cut inside a member, "gzip file
// could not be read" on a read error (std::bad_alloc when the checkpoints find no
// memory). The read that meets such a failure serves none of what it decoded, and every
// later read and seek raises the same. Members are counted from 1; each one's trailer is
// checked whenever decoding passes its end, which every read to the end of the content
// and every seek from the end does.
#pragma once
#include <cstdint>
#include <functional>
#include <ios>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "util/errors.hpp"
#include "util/gzip/gzip_index.hpp"
#include "util/gzip/gzip_index_options.hpp"
#include "util/gzip/gzip_saved_index.hpp"

namespace kavro {
namespace util {

// The gzip data of a file are damaged, end early or cannot be read.
class gzip_data_error : public malformed_data_error {
public:
    using malformed_data_error::malformed_data_error;
};

class random_access_compressed_streambuf : public std::streambuf {
public:
    // Opens `path` and checks its gzip header. Without std::ios_base::binary in `mode`
    // nothing is opened. When the file cannot be opened, is not a regular file or its
    // header is bad, every read reports end of file and every seek fails. Reads ahead as
    // options.readAhead says (default: on); a saved index (options.savedIndexDir) is kept
    // by a GzipSavedIndexStore over the buffer (see openInputSource), not by the buffer.
    explicit random_access_compressed_streambuf(
        const char* path, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::binary);
    random_access_compressed_streambuf(const char* path, std::ios_base::openmode mode,
                                       const gzip_index_options& options);
    // The same over `fd`, the file `path` names already open for reading, which the
    // buffer takes over: the file is opened once, by its caller.
    random_access_compressed_streambuf(int fd, const char* path, const gzip_index_options& options);
    ~random_access_compressed_streambuf() override;

    random_access_compressed_streambuf(const random_access_compressed_streambuf&) = delete;
    random_access_compressed_streambuf& operator=(const random_access_compressed_streambuf&) = delete;

    // Whether the file is open and its header was accepted.
    bool is_open() const;
    // A buffer over the same open file for another thread, at offset 0: it seeks with the
    // checkpoints this one has recorded so far and raises the failure this one has met,
    // if any. Nobody watches its decoding. Safe to call while this buffer is read in
    // another thread; null when this one is not open or the file cannot be shared.
    std::unique_ptr<random_access_compressed_streambuf> sibling() const;
    // Decompressed offsets of the checkpoints decoding has recorded so far, ascending.
    std::vector<std::int64_t> checkpointOffsets() const;
    // Bytes held by the checkpoints.
    std::size_t checkpointBytes() const;
    // Bytes inflated since the file was opened, in the calling thread or ahead of it.
    std::int64_t inflatedBytes() const;

    // What a saved index (GzipSavedIndexStore) asks of the decoder, from the thread that
    // reads this buffer.
    //
    // `watcher` (null: none) is called, in the reading thread, after each refill and each
    // seek that decoded: where a saved index is written once decoding has been through
    // the whole file. What it raises reaches the read or seek.
    void watchDecoding(std::function<void()> watcher);
    // The open file, for its identity and a pass of its own (pread); -1 when not open.
    int fileDescriptor() const;
    // Whether decoding has failed: every later read and seek raises.
    bool failed() const;
    // Whether decoding has been through the whole content without a failure, or saved
    // points cover it (GzipIndex::complete()); while the read-ahead runs, false until it
    // has finished.
    bool decodedWhole();
    // Length of the content; -1 until decoding has reached its end.
    std::int64_t contentSize() const;
    // GzipIndex::importSavedPoints(), with the read-ahead stopped first.
    bool importSavedPoints(const std::vector<SavedPoint>& points, std::int64_t size,
                           std::shared_ptr<const SavedWindows> windows);
    // GzipIndex::savedPointsFailed(): a saved point taken up did not fit the file.
    bool savedPointsFailed() const;
    // Ends the read-ahead, waiting for its read in progress; reading in order starts it
    // again.
    void stopReadAhead();

    // GzipIndex::addMemberStarts(), with the read-ahead stopped first.
    bool addMemberStarts(const std::vector<GzipIndex::MemberStart>& starts);
    // GzipIndex::dropMemberStarts(); the next read starts again from where it stands.
    void dropMemberStarts();
    // GzipIndex::memberStartsFailed().
    bool memberStartsFailed() const;

protected:
    // Next byte of decompressed content; end of file past the end of the content.
    // Raises the decoder's failures (see above).
    int_type underflow() override;
    // Copies from the get area; refills ask for the rest of the request (up to the
    // get area's size), so a large read after a seek is not split into small fills.
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    // Returns the new decompressed position, or -1 when the file is not open, `which`
    // lacks std::ios_base::in or the target is negative; raises once the decoder has
    // failed, or when the scan to the end fails. A target beyond the end is accepted;
    // reading there yields end of file. The first seek from the end decodes from the
    // last checkpoint to the end, once.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    random_access_compressed_streambuf();
    int_type fillFrom(char_type* dst, std::size_t want);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace util
}  // namespace kavro
