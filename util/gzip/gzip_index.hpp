// Decoder of a gzip file with a checkpoint index for random access in decompressed
// coordinates. The content is the concatenation of every member; reading ends at the
// end of the file or at bytes after a complete member that do not start another member
// (ignored). Each member's trailer (CRC-32 and length of its data) is checked as soon
// as decoding reaches the end of its deflate data, in the call that produces its last
// bytes: a mismatch, or a file that ends inside a member (its deflate data, trailer, or
// the header of a member that has begun with the gzip magic bytes), is a failure.
//
// Checkpoints are recorded by whatever decoding first passes a point: the sequential
// read, a seek forward, or a scan to the end. One is taken every kCheckpointSpacing
// bytes of output or more (the first call that passes the spacing), whatever the
// shape of the deflate data, including inside one long block: it is a snapshot of the
// decoder's state (code tables, unused input bits, the last 32 KiB of output, the
// running CRC-32 and length of the member) and the input offset. Snapshots never leave
// the process; saved points (importSavedPoints) are plain data checked before use. A seek restores the last checkpoint at or before its target, or goes on
// from where the decoder stands when that lies between the two, and inflates forward:
// at most about kCheckpointSpacing + kMaxCall bytes. Checkpoints cost about 55 KiB per
// MiB of decompressed data.
//
// Return codes (every function that returns an int): kOk, kEnd (the content ends
// before what was asked), kCorrupt (bad gzip header or deflate data), kBadCrc and
// kBadLength (a trailer that does not match its member's data), kTruncated (the file
// ends inside a member), kReadError, kNoMemory. Nothing throws (except std::bad_alloc
// for the buffers of open()).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/gzip/gzip_saved_index.hpp"

namespace kavro {
namespace util {

class GzipIndex {
public:
    static constexpr int kOk = 0;
    static constexpr int kEnd = 1;
    static constexpr int kCorrupt = -1;
    static constexpr int kReadError = -2;
    static constexpr int kNoMemory = -3;
    static constexpr int kBadCrc = -4;
    static constexpr int kBadLength = -5;
    static constexpr int kTruncated = -6;

    static constexpr std::int64_t kCheckpointSpacing = 1048576;  // output bytes between checkpoints
    static constexpr std::size_t kMaxCall = 262144;              // most output one inflate call makes

    GzipIndex();
    ~GzipIndex();
    GzipIndex(const GzipIndex&) = delete;
    GzipIndex& operator=(const GzipIndex&) = delete;

    // Opens `path` and parses the first member's header (magic, method 8, no reserved
    // flags; the optional extra field, name, comment and header CRC are stepped over,
    // the CRC unverified). Returns kOk, kCorrupt (not gzip, a bad header, or a file
    // that ends inside it) or kReadError (cannot be opened or read, or not a regular
    // file: a FIFO or device is never read). Only after kOk do
    // the other functions do anything.
    int open(const char* path);
    // The same on `fd`, a descriptor open for reading that this decoder takes over
    // (closed here on a failure as well): a file opened once by its caller.
    int open(int fd);
    // Opens the file `of` reads (the same open file, whatever its name now leads to) with
    // a copy of the checkpoints, size and imported states `of` has, standing at offset 0;
    // checkpoints either records later are its own. Safe to call while `of` is read in
    // another thread. Returns kOk, kReadError (`of` is not open, or its file cannot be
    // shared), or the first failure `of` has met, which this decoder then stands in, as
    // after a failed read of its own, in the member where `of` met it.
    int openSibling(const GzipIndex& of);

    // Inflates up to `want` bytes at position() into dst. Returns the bytes produced;
    // fewer than `want` only where the content ends or decoding fails, and then
    // status() says which (kEnd or a failure). A failure found at the end of a member
    // (its trailer) comes with the read that produced the member's last bytes, which
    // the caller should then not use. After a failure position() is -1 and reads
    // return 0 until a seek restores a checkpoint.
    std::size_t read(char* dst, std::size_t want);

    // Puts the decoder at decompressed offset `target`, inflating into `scratch`
    // (at least kMaxCall bytes) what lies before it. Returns kOk, kEnd when the content
    // ends first (position() is then its size), or a failure as read() does.
    int seek(std::int64_t target, char* scratch);

    // Where the next read() starts; -1 after a failure or before open().
    std::int64_t position() const;
    // Length of the content, or -1 until decoding has reached its end (a seek past it
    // finds it). After a corrupt part the content ends where decoding stopped.
    std::int64_t size() const;
    // Result of the last read() or seek(): kOk or one of the codes above.
    int status() const;
    // The member (counted from 1) decoding is in, or where it failed.
    std::int64_t member() const;

    // Decompressed offsets of the checkpoints, ascending; the first is 0.
    std::vector<std::int64_t> checkpointOffsets() const;
    // Bytes held by the checkpoints.
    std::size_t checkpointBytes() const;
    // Bytes inflated since open(), whatever they served (reads, seeks, scans).
    std::int64_t inflatedBytes() const;

    // Whether decoding has reached the end of the content without a failure (every
    // trailer matched), or saved points were taken up: the checkpoints then cover the
    // whole content and size() is known. False again after any failure.
    bool complete() const;
    // Takes up access points saved for this file (loadSavedIndex) and the content's size
    // they give: the content is then complete() and a seek, the size included, needs no
    // decoding up to it. A saved point is used only once the span it begins has been
    // decoded from it, apart from this decoder, and found to end where the saved index
    // says with the CRC-32 it gives; the last span is checked here, before anything is
    // taken up. When a point fails that check, or decoding past a point fails (the
    // member's CRC-32 and length came from the saved index), every saved point is given
    // up (savedPointsFailed()) and the next seek decodes the content to its end from this
    // decoder's own checkpoints, as without a saved index: a saved index changes neither
    // what is read nor how a damaged or changed file fails. Before decoding passes into a
    // span, however it got there, the span's file bytes are checked once against their
    // saved CRC-32, and so are those of the spans whose output lies within 32 KiB before
    // it (where the saved window of its point came from), so that the output of a file
    // changed since its index was saved is not served: it fails as above. Reading goes on where it stands. Returns false, changing
    // nothing, when the points do not fit this file.
    bool importSavedPoints(const std::vector<SavedPoint>& points, std::int64_t size,
                           std::shared_ptr<const SavedWindows> windows);
    // Whether a saved point taken up was found not to fit the file. Safe to ask while
    // another thread reads.
    bool savedPointsFailed() const;

    // Where a member starts: the file offset of its header, the decompressed offset of
    // its first byte and its number (from 1).
    struct MemberStart {
        std::int64_t in = 0;
        std::int64_t out = 0;
        std::int64_t member = 1;
    };
    // Takes up member starts as access points: a seek to a target in a member then decodes
    // from the member's start only, a fresh deflate stream that needs no window, and still
    // checks the member's trailer. Decoding that starts at one has not been through the
    // members before it: it never makes the content complete() nor sets size(), and a
    // seek to the end starts from this decoder's own checkpoints. Where decoding meets a
    // listed member's header at another decompressed offset or number, or one decoded from
    // a member start goes on into a member that is not listed, the starts do not describe
    // the file: they are all given up (memberStartsFailed()) and what was asked is decoded
    // from the decoder's own checkpoints, so they never change what is read. Returns false,
    // changing nothing, when `starts` are not ascending in both offsets, lie outside the
    // file or at offset 0.
    bool addMemberStarts(const std::vector<MemberStart>& starts);
    // Gives the member starts up, with the checkpoints decoding from them recorded.
    void dropMemberStarts();
    // Whether member starts were given up, by dropMemberStarts() or because they did not
    // fit the file.
    bool memberStartsFailed() const;
    // The open file, for reading its size, time and bytes (pread); -1 before open().
    int fileDescriptor() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace util
}  // namespace kavro
