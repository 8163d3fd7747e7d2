// A gzip file's checkpoint index saved in a directory of the caller's choice
// (gzip_index_options::savedIndexDir), so that the next open of the file seeks, and
// finds its size, without inflating it from the start.
//
// One file per gzip file in that directory, named by savedIndexPath(): the SHA-1 of the
// file's absolute path (made absolute from the working directory and lexically
// normalised, links not followed), in hex, with ".gzindex" appended. Its head (a magic
// text, the format, the lengths of the two sections that follow and a CRC-32 of the first)
// is followed by the gzip file's identity (its size, its modification time to the
// nanosecond, and the SHA-1 of its first and last 64 KiB), the checkpoint table of
// GzipIndex::exportCheckpoints() and what readers kept beside it (keepReaderData); then
// come the checkpoints' states, each under a CRC-32 of its own in the table, read only
// when a seek needs one. Files are written whole to a temporary name in the directory,
// then renamed.
//
// A saved index is used only when its identity is the file's as it is now, and it is
// never trusted beyond that: a file that is missing, cut, damaged anywhere (CRC), of
// another layout or version, or badly formed in any field is ignored like a stale one,
// and the index is built again by decoding (and saved again). Saving is best effort: a
// directory that cannot be made or written leaves nothing behind and raises nothing.
#pragma once
#include <cstdint>
#include <ios>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

// The states section of a saved file, read on demand (GzipIndex::StateReader); the file
// stays open while this lives.
class SavedStates {
public:
    SavedStates(int fd, std::int64_t base, std::int64_t length) : fd_(fd), base_(base), length_(length) {}
    ~SavedStates();
    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;
    // Reads `length` bytes at `offset` of the section; false outside it or when the file
    // yields fewer.
    bool read(std::int64_t offset, std::size_t length, unsigned char* to) const;

private:
    int fd_;
    std::int64_t base_;    // file offset of the section
    std::int64_t length_;  // its bytes
};

struct SavedGzipIndex {
    std::string table;                              // GzipIndex::Exported::table
    std::string states;                             // to write: GzipIndex::Exported::states
    std::shared_ptr<const SavedStates> savedStates; // loaded: where they are
    std::map<std::string, std::string> readerData;  // by the key of the reader that kept them
};

// Reads the saved index `file` (all but the states) into `index` when its head and first
// section are whole and made for `identity`. False, `index` unspecified, for anything else.
bool loadSavedIndex(const std::string& file, const GzipFileIdentity& identity, SavedGzipIndex& index);
// Writes `index` for `identity` to `file` (its directory made when missing). False when
// that fails; no temporary file is left.
bool writeSavedIndex(const std::string& file, const GzipFileIdentity& identity, const SavedGzipIndex& index);

// What a stream with a saved index keeps for the readers of its content: the readers'
// own data about the file (where its records begin, say), saved with the index and found
// again by the next open of the same file, so that a reader can skip a pass of its own.
class ReaderDataStore {
public:
    // The data kept under `key` in the saved index, if there is one for this file.
    virtual std::optional<std::string> findReaderData(const std::string& key) = 0;
    // Keeps `data` under `key` with the index, saved once decoding has been through the
    // whole file.
    virtual void keepReaderData(const std::string& key, std::string data) = 0;

protected:
    ~ReaderDataStore() = default;
};

// Makes `store` (which must outlive the stream, or be detached with null) the one that
// the functions below reach through `stream`.
void attachReaderDataStore(std::ios_base& stream, ReaderDataStore* store);
// The data kept under `key` in the saved index of the file `stream` reads; nothing when
// the stream has no saved index (a plain file, options without a directory) or the index
// holds none. A reader that uses them must still treat them as a hint it can check.
std::optional<std::string> findReaderData(std::ios_base& stream, const std::string& key);
// Keeps `data` under `key` with the saved index of the file `stream` reads; nothing
// when it has none.
void keepReaderData(std::ios_base& stream, const std::string& key, std::string data);

}  // namespace util
}  // namespace kavro
