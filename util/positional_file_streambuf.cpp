/*
 * Implements a read-only stream buffer that reads a file with pread at offsets it tracks itself,
 * so sibling buffers share one descriptor through a shared File and never move a shared file
 * offset. underflow() refills the get area at bufferPos_ plus the area just consumed, capped by
 * fillEnd_; xsgetn() copies out of the area or reads large requests straight into the caller's
 * memory; seekoff() moves within the filled area or records the target for the next fill. Each
 * method relies on bufferPos_ being the file offset of eback().
 */
#include "util/positional_file_streambuf.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {
namespace util {

namespace {
// Large enough that line-by-line parsing costs few system calls; larger reads bypass it.
constexpr std::size_t kBufferSize = 65536;
}  // namespace

// Shared by a buffer and its siblings, so the descriptor is closed only when the last of them
// goes.
struct positional_file_streambuf::File {
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

positional_file_streambuf::positional_file_streambuf(const char* path) {
    auto file = std::make_shared<File>();
    if (path != nullptr) file->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A failed open leaves file_ null, which is what is_open() reports and what makes reads and
    // seeks fail.
    if (file->fd < 0) return;
    buffer_.reset(new char[kBufferSize]);
    file_ = std::move(file);
    setg(buffer_.get(), buffer_.get(), buffer_.get());
}

positional_file_streambuf::positional_file_streambuf(std::shared_ptr<const File> file)
    : file_(std::move(file)), buffer_(new char[kBufferSize]) {
    setg(buffer_.get(), buffer_.get(), buffer_.get());
}

positional_file_streambuf::~positional_file_streambuf() = default;

bool positional_file_streambuf::is_open() const {
    return file_ != nullptr;
}

int positional_file_streambuf::duplicateDescriptor() const {
    return file_ ? ::fcntl(file_->fd, F_DUPFD_CLOEXEC, 0) : -1;
}

std::unique_ptr<positional_file_streambuf> positional_file_streambuf::sibling() const {
    if (!file_) return nullptr;
    return std::unique_ptr<positional_file_streambuf>(new positional_file_streambuf(file_));
}

std::size_t positional_file_streambuf::readAt(char* dst, std::size_t n, std::int64_t at) const {
    // pread would refuse a negative offset; 0 is returned instead, as at end of file.
    if (!file_ || at < 0) return 0;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(file_->fd, dst + done, n - done, static_cast<off_t>(at + done));
        // A read interrupted by a signal is retried; end of file or any other error stops with
        // what was read so far, so a short count can mean either.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

positional_file_streambuf::int_type positional_file_streambuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!file_) return traits_type::eof();
    // Reached only with gptr() at egptr(), so this moves bufferPos_ to the first unread byte: at 0
    // with 65536 bytes consumed, the next fill reads at 65536.
    bufferPos_ += egptr() - eback();
    std::size_t n = kBufferSize;
    // With fillEnd_ 70000 and bufferPos_ 65536 the fill reads 4464 bytes; at or past fillEnd_, or
    // with -1, fills are full again.
    if (fillEnd_ > bufferPos_ && fillEnd_ - bufferPos_ < static_cast<std::int64_t>(n))
        n = static_cast<std::size_t>(fillEnd_ - bufferPos_);
    const std::size_t got = readAt(buffer_.get(), n, bufferPos_);
    setg(buffer_.get(), buffer_.get(), buffer_.get() + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize positional_file_streambuf::xsgetn(char_type* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize avail = egptr() - gptr();
        // The loop ends after this read, since readAt has already read as much as the file gives.
        if (avail == 0 && file_ && static_cast<std::size_t>(n - done) >= kBufferSize) {
            // Straight to the caller: the get area is empty and would only be copied out.
            const std::int64_t at = bufferPos_ + (egptr() - eback());
            const std::size_t got = readAt(s + done, static_cast<std::size_t>(n - done), at);
            bufferPos_ = at + static_cast<std::int64_t>(got);
            setg(buffer_.get(), buffer_.get(), buffer_.get());
            done += static_cast<std::streamsize>(got);
            break;
        }
        if (avail == 0) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
            avail = egptr() - gptr();
        }
        const std::streamsize k = std::min(avail, n - done);
        std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
        gbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

positional_file_streambuf::pos_type positional_file_streambuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                     std::ios_base::openmode which) {
    const pos_type fail = pos_type(off_type(-1));
    if (!file_ || !(which & std::ios_base::in)) return fail;
    const std::int64_t current = bufferPos_ + (gptr() - eback());
    std::int64_t base = 0;
    if (dir == std::ios_base::cur) {
        base = current;
    } else if (dir == std::ios_base::end) {
        struct stat info;
        if (::fstat(file_->fd, &info) != 0) return fail;
        base = static_cast<std::int64_t>(info.st_size);
    }
    std::int64_t target;
    // A sum that overflows int64 or lands before offset 0 fails; targets past the end are
    // accepted.
    if (__builtin_add_overflow(base, static_cast<std::int64_t>(off), &target) || target < 0) return fail;
    // Within the filled area, its end included, only gptr() moves and the bytes read are kept:
    // bufferPos_ 0, 100 bytes filled, target 40 puts gptr() at eback() + 40.
    if (target >= bufferPos_ && target <= bufferPos_ + (egptr() - eback())) {
        setg(eback(), eback() + (target - bufferPos_), egptr());
    } else {
        bufferPos_ = target;
        setg(buffer_.get(), buffer_.get(), buffer_.get());
    }
    return pos_type(off_type(target));
}

positional_file_streambuf::pos_type positional_file_streambuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace util
}  // namespace kavro
