// A file written under a temporary name in its directory and put in place by a rename
// once complete, so that a file under the final name is always whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kavro {
namespace msdata {

class OutputFile {
public:
    // Creates the temporary file ".NAME.kavro-PID-N.part" beside `path` (readable and
    // writable as the umask allows). Throws write_error naming `path` when the directory
    // cannot be written.
    explicit OutputFile(const std::string& path);
    // Removes the temporary file unless commit() put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Appends bytes, buffered. Throws write_error "Cannot write OUT: REASON" (a full
    // disk, say); the file is then left to the destructor.
    void write(const void* data, std::size_t size);
    // Bytes appended so far.
    std::int64_t size() const { return written_ + static_cast<std::int64_t>(used_); }
    // Overwrites `size` bytes at `offset` (below size()). Throws write_error.
    void writeAt(std::int64_t offset, const void* data, std::size_t size);
    // Reads `size` bytes at `offset` back (below size()). Throws write_error.
    void readAt(std::int64_t offset, void* data, std::size_t size);

    // Writes out the buffer, closes the file and renames it to path(). Unless
    // `overwrite`, an existing path() is kept and write_error "OUT exists" thrown (the
    // check and the rename are one step where the file system allows). Throws
    // write_error for every failure, the temporary file then removed by the destructor.
    void commit(bool overwrite);

private:
    void flush();
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int readFd_ = -1;  // opened by readAt()
    bool committed_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::int64_t written_ = 0;
};

// Throws write_error when `output` may not be written from `input`: it is the same file
// (by device and inode, whatever the names), or it exists and `overwrite` is false.
// Nothing is thrown for an output that does not exist yet.
void checkOutputPath(const std::string& input, const std::string& output, bool overwrite);

}  // namespace msdata
}  // namespace kavro
