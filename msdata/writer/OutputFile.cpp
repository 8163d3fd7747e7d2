/*
 * Creates an output file under a unique hidden temporary name beside the target and commits it to
 * the final name only once all bytes are written and closed, so a failed run leaves the final name
 * untouched. Appends go through a 1 MiB buffer that flush() writes out at the current file
 * position. writeAt() and readAt() flush first and then work at absolute offsets, so they always
 * see and change every byte appended so far. readAt() opens a second read-only descriptor on the
 * temporary file the first time it is needed. commit() closes both descriptors before the rename
 * or link, and the destructor unlinks the temporary unless commit() succeeded.
 */
#include "msdata/writer/OutputFile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "msdata/writer/WriteError.hpp"

namespace kavro {
namespace msdata {

namespace {

constexpr std::size_t kBufferSize = std::size_t(1) << 20;

// Shared by every OutputFile in the process; together with the pid it keeps temporary names from
// colliding between objects and processes.
std::atomic<unsigned> temporaryCounter{0};

// Writes all `size` bytes at `offset` (or at the file position when offset < 0); false
// with errno set on failure.
bool writeAll(int fd, const char* data, std::size_t size, std::int64_t offset) {
    while (size) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that makes no progress would loop forever, so it is reported as a full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        // pwrite does not move the file position, so the offset is advanced by hand.
        if (offset >= 0) offset += n;
    }
    return true;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), buffer_(new char[kBufferSize]) {
    const std::filesystem::path target(path);
    const std::filesystem::path directory = target.parent_path();
    const std::string name = target.filename().string();
    // A path such as "dir/" or "a/.." has no usable file name to build the temporary name from.
    if (name.empty() || name == "." || name == "..") fail("not a file name", EISDIR);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            (directory / ("." + name + ".kavro-" + std::to_string(::getpid()) + "-" +
                          std::to_string(temporaryCounter.fetch_add(1)) + ".part"))
                .string();
        // O_EXCL makes creation fail rather than reuse a name that already exists; on EEXIST the
        // loop tries the next counter value, and any other error throws at once.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST) fail("cannot create a file in its directory", errno);
    }
    fail("cannot create a file in its directory", EEXIST);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (readFd_ >= 0) ::close(readFd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(const std::string& what, int error) const {
    throw write_error("Cannot write " + path_ + ": " + what + " (" + std::strerror(error) + ")");
}

void OutputFile::flush() {
    if (!used_) return;
    if (fd_ < 0 || !writeAll(fd_, buffer_.get(), used_, -1)) fail("writing failed", fd_ < 0 ? EBADF : errno);
    written_ += static_cast<std::int64_t>(used_);
    used_ = 0;
}

void OutputFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    // A block at least as large as the buffer skips the copy; the buffer is flushed first so the
    // bytes stay in order.
    if (size >= kBufferSize) {
        flush();
        if (fd_ < 0 || !writeAll(fd_, p, size, -1)) fail("writing failed", fd_ < 0 ? EBADF : errno);
        written_ += static_cast<std::int64_t>(size);
        return;
    }
    // Example: with 1 MiB minus 100 bytes buffered, appending 200 bytes flushes first and then
    // copies the 200 into the empty buffer.
    if (used_ + size > kBufferSize) flush();
    std::memcpy(buffer_.get() + used_, p, size);
    used_ += size;
}

void OutputFile::writeAt(std::int64_t offset, const void* data, std::size_t size) {
    // Flushing first means every offset below size() is already in the file, and later buffered
    // appends still land at the end because pwrite leaves the position alone.
    flush();
    if (fd_ < 0 || !writeAll(fd_, static_cast<const char*>(data), size, offset))
        fail("writing failed", fd_ < 0 ? EBADF : errno);
}

void OutputFile::readAt(std::int64_t offset, void* data, std::size_t size) {
    flush();
    // The file was opened for writing only: read through a second descriptor.
    if (readFd_ < 0 && (readFd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        fail("reading back failed", errno);
    char* p = static_cast<char*>(data);
    while (size) {
        const ssize_t n = ::pread(readFd_, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte read means the offset reached end of file, which is reported as an I/O
        // error.
        if (n <= 0) fail("reading back failed", n < 0 ? errno : EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

void OutputFile::commit(bool overwrite) {
    flush();
    if (readFd_ >= 0) ::close(readFd_);
    readFd_ = -1;
    // Close can report a write error deferred by the file system, so a failure here still fails
    // the commit.
    if (::close(fd_) != 0) {
        fd_ = -1;
        fail("closing failed", errno);
    }
    fd_ = -1;
    if (overwrite) {
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("renaming the finished file failed", errno);
    } else {
        // A hard link fails when the name exists: the check and the move are one step.
        if (::link(temporary_.c_str(), path_.c_str()) != 0) {
            if (errno == EEXIST) throw write_error("Cannot write " + path_ + ": the file exists");
            // A file system without hard links: check, then rename.
            struct stat st;
            if (::stat(path_.c_str(), &st) == 0) throw write_error("Cannot write " + path_ + ": the file exists");
            if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("renaming the finished file failed", errno);
        } else {
            ::unlink(temporary_.c_str());
        }
    }
    committed_ = true;
}

void checkOutputPath(const std::string& input, const std::string& output, bool overwrite) {
    struct stat out;
    // An output that cannot be stat'ed is treated as not existing, and nothing is checked.
    if (::stat(output.c_str(), &out) != 0) return;
    struct stat in;
    // The same-file test comes before the existence test, so even with overwrite the input is
    // never replaced by its own output.
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw write_error("Cannot write " + output + ": it is the input file " + input);
    if (S_ISDIR(out.st_mode)) throw write_error("Cannot write " + output + ": it is a directory");
    if (!overwrite) throw write_error("Cannot write " + output + ": the file exists");
}

}  // namespace msdata
}  // namespace kavro
