// A gzip file's access points saved in a directory of the caller's choice
// (gzip_index_options::savedIndexDir), so that the next open of the file seeks, and
// finds its size, without inflating it from the start.
//
// One file per gzip file in that directory, named by savedIndexPath(): the SHA-1 of the
// file's absolute path (made absolute from the working directory and lexically
// normalised, links not followed), in hex, with ".gzindex" appended. It holds plain data
// only, every field checked before use:
//   head      magic text, format, the lengths of the three sections, the point spacing,
//             a CRC-32 of each section and one of the head itself;
//   table     the gzip file's identity (size, modification time to the nanosecond, the
//             SHA-1 of its first and last 64 KiB), the content's size and the access
//             points (gzip_access_points.hpp) without their windows;
//   windows   each point's window, deflated, under a CRC-32 of its own in the table, read
//             only when a seek first needs the point;
//   readers   what readers kept beside the index (InputSource::keepReaderData), by key,
//             read once the content's size has been checked, which bounds them.
// Native byte order. Files are written whole to a temporary name in the directory, then
// renamed. When they are taken up and written: gzip_saved_index_store.hpp.
//
// A saved index is used only when its identity is the file's as it is now, and it is
// never trusted beyond that: a file that is missing, cut, damaged anywhere, of another
// layout or version, badly formed in any field, larger than the gzip file could need, not
// a regular file, owned by another user or writable by others, is ignored like a stale
// one (the reason goes to gzip_index_options::debug), and the index is built again and
// saved again. Saving is best effort: a directory that cannot be made or written leaves
// nothing behind and raises nothing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/gzip/gzip_access_points.hpp"

namespace kavro {
namespace util {

// Where the saved index of `path` lives in `dir`.
std::string savedIndexPath(const std::string& dir, const std::string& path);

// What a saved index is valid for: the gzip file as it was when it was saved.
struct GzipFileIdentity {
    std::int64_t size = -1;             // bytes
    std::int64_t modifiedSeconds = 0;   // modification time
    std::int64_t modifiedNanoseconds = 0;
    unsigned char digest[20] = {};      // SHA-1 of the first 64 KiB, then of the last 64 KiB
};
bool operator==(const GzipFileIdentity& a, const GzipFileIdentity& b);

// Identity of the open file `fd`. False when it cannot be read.
bool fileIdentity(int fd, GzipFileIdentity& identity);

// An access point as the table holds it: where its window lies among the windows.
struct SavedPoint : GzipPointFields {
    std::int64_t windowAt = 0;          // offset of the deflated window in the windows section
    std::uint32_t windowStored = 0;     // its deflated bytes
    std::uint32_t windowLength = 0;     // its bytes
    std::uint32_t windowCrc = 0;        // CRC-32 of them
};

// The windows section of a saved file, read on demand; the file stays open while this
// lives. Safe to use from several threads.
class SavedWindows {
public:
    SavedWindows(int fd, std::int64_t base, std::int64_t length) : fd_(fd), base_(base), length_(length) {}
    ~SavedWindows();
    SavedWindows(const SavedWindows&) = delete;
    SavedWindows& operator=(const SavedWindows&) = delete;
    // The window of `point`, inflated and checked against its length and CRC-32; false
    // when it cannot be read or is not what the table says.
    bool read(const SavedPoint& point, std::string& window) const;

private:
    int fd_;
    std::int64_t base_;    // file offset of the section
    std::int64_t length_;  // its bytes
};

// A saved index whose head and table were accepted for a gzip file.
struct SavedGzipIndex {
    std::int64_t size = 0;                        // of the content
    std::vector<SavedPoint> points;               // ascending, the first at offset 0
    std::shared_ptr<const SavedWindows> windows;  // where their windows are
    int fd = -1;                                  // the saved file, owned by `windows`
    std::int64_t readersAt = 0;                   // where the readers' section begins
    std::uint64_t readersLength = 0;
    std::uint32_t readersCrc = 0;
};

// Opens the saved index `file` and reads its head and table, when they are whole, well
// formed, bounded by what the gzip file (`identity`) could need, and made for it. False,
// with the reason in `why`, for anything else.
bool loadSavedIndex(const std::string& file, const GzipFileIdentity& identity, SavedGzipIndex& index,
                    std::string& why);
// The readers' data of a loaded index, once its content size has been checked against the
// gzip file: bounded by that size. False, with the reason in `why`, when they are not
// whole and well formed.
bool loadReaderData(const SavedGzipIndex& index, std::map<std::string, std::string>& readerData, std::string& why);

// The bytes of a saved index for `identity`: its points (with their windows) and the
// readers' data.
std::string savedIndexBytes(const GzipFileIdentity& identity, std::int64_t spacing, const GzipAccessPoints& points,
                            const std::map<std::string, std::string>& readerData);
// Makes every checksum of the saved index `bytes` its own says match what it covers (the
// head's, the sections', each window's where it inflates), as the writer does; the spans'
// CRC-32s, which speak of the gzip file, stay as they are. For tests and fuzzing of
// crafted indexes.
void sealSavedIndex(std::string& bytes);
// Writes `bytes` to `file` (its directory made when missing), through a temporary file
// made there. False when that fails; no temporary file is left.
bool writeSavedIndex(const std::string& file, const std::string& bytes);

}  // namespace util
}  // namespace kavro
