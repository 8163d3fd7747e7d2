/*
 * Opens a file by name through a positional file buffer and, when its first two bytes are the gzip
 * magic, hands a duplicate of the descriptor to a gzip buffer and drops the plain one; otherwise
 * it rewinds and reads the file plain. useGzip installs the gzip buffer and turns on badbit
 * exceptions, sibling builds a stream over the same open file from the buffers' own sibling(), and
 * the destructor turns exceptions off before detaching the buffer.
 */
#include "util/gzip/random_access_compressed_ifstream.hpp"

#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "util/positional_file_streambuf.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace util {

// A path that stat() cannot read returns false here, so a missing file fails later, when it is
// opened.
bool isSpecialFile(const char* path) {
    struct stat info;
    return path != nullptr && ::stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

random_access_compressed_ifstream::random_access_compressed_ifstream(const std::string& filename)
    : random_access_compressed_ifstream(filename.c_str()) {}

random_access_compressed_ifstream::random_access_compressed_ifstream(const char* filename)
    : random_access_compressed_ifstream(filename, gzip_index_options()) {}

random_access_compressed_ifstream::random_access_compressed_ifstream(const char* filename,
                                                                     const gzip_index_options& options)
    : std::istream(nullptr) {
    if (filename == nullptr || isSpecialFile(filename)) {
        setstate(std::ios_base::failbit);
        return;
    }
    plain_ = std::make_unique<positional_file_streambuf>(filename);
    rdbuf(plain_.get());
    if (!plain_->is_open()) {
        setstate(std::ios_base::failbit);
        return;
    }

    char magic[2];
    // A file shorter than two bytes fails this test and is read plain.
    bool gzip = plain_->sgetn(magic, 2) == 2 && static_cast<unsigned char>(magic[0]) == 0x1F &&
                static_cast<unsigned char>(magic[1]) == 0x8B;
    if (!gzip) {
        // Rewinds past the probe so a plain reader starts at offset 0.
        plain_->pubseekpos(0, std::ios_base::in);
        return;
    }

    // The gzip buffer takes the file over as it is open: it is opened once.
    const int fd = plain_->duplicateDescriptor();
    // Detached before the reset so the stream never points at a freed buffer.
    rdbuf(nullptr);
    plain_.reset();
    std::unique_ptr<random_access_compressed_streambuf> made;
    try {
        made.reset(new (std::nothrow) random_access_compressed_streambuf(fd, filename, options));
        // A null result means the buffer was never built, so fd is still this code's to close.
        if (!made && fd >= 0) ::close(fd);
    } catch (const std::bad_alloc&) {
        // The buffer closed fd as it failed.
    }
    if (!made) {
        // Exceptions are not yet enabled, so this sets badbit without throwing.
        setstate(std::ios_base::badbit);
        return;
    }
    useGzip(std::move(made));
}

random_access_compressed_ifstream::random_access_compressed_ifstream(
    std::unique_ptr<positional_file_streambuf> plain, std::unique_ptr<random_access_compressed_streambuf> gzip)
    : std::istream(nullptr), plain_(std::move(plain)) {
    if (gzip)
        useGzip(std::move(gzip));
    else
        rdbuf(plain_.get());
}

void random_access_compressed_ifstream::useGzip(std::unique_ptr<random_access_compressed_streambuf> gzip) {
    gzip_ = std::move(gzip);
    rdbuf(gzip_.get());
    compressionType_ = CompressionType_GZIP;
    // Enabled only once the gzip buffer is in place, so installing it cannot throw.
    exceptions(std::ios_base::badbit);
}

std::unique_ptr<random_access_compressed_ifstream> random_access_compressed_ifstream::sibling() const {
    try {
        if (gzip_) {
            std::unique_ptr<random_access_compressed_streambuf> buffer = gzip_->sibling();
            if (!buffer) return nullptr;
            return std::unique_ptr<random_access_compressed_ifstream>(
                new random_access_compressed_ifstream(nullptr, std::move(buffer)));
        }
        if (!plain_ || !plain_->is_open()) return nullptr;
        return std::unique_ptr<random_access_compressed_ifstream>(
            new random_access_compressed_ifstream(plain_->sibling(), nullptr));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

random_access_compressed_ifstream::~random_access_compressed_ifstream() {
    // With badbit exceptions still on, the next line would throw from the destructor.
    exceptions(std::ios_base::goodbit);  // dropping the buffer sets badbit
    rdbuf(nullptr);
}

}  // namespace util
}  // namespace kavro
