/*
 * Opens a file for reading and picks its stream buffer from the first two bytes. A plain file is
 * read through a std::filebuf with a 64 KiB buffer. A gzip file (bytes 0x1F 0x8B) is reopened by
 * path through random_access_compressed_streambuf. The stream owns whichever buffer it uses
 * through buffer_ and detaches it before destruction. A file that cannot be opened sets failbit,
 * and running out of memory for the gzip buffer sets badbit.
 */
#include "util/random_access_compressed_ifstream.hpp"

#include <fstream>
#include <new>

#include <sys/stat.h>

#include "util/gzip_saved_index.hpp"
#include "util/random_access_compressed_streambuf.hpp"
#include "util/stream_capabilities.hpp"

namespace kavro {
namespace util {

namespace {
// Buffer of the plain-file buffer: large enough that line-by-line parsing costs few
// system calls; large block reads bypass it.
constexpr std::size_t kPlainBufferSize = 65536;
}  // namespace

// Only an existing path that is neither a regular file nor a directory counts, so pipes and
// devices are refused while a missing path falls through to the open.
bool isSpecialFile(const char* path) {
    struct stat info;
    return path != nullptr && ::stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Seeking to the end makes a checked gzip buffer decode everything once, so corrupt data surfaces
// before parsing; the second seek rewinds.
void checkGzipData(std::istream& is) {
    if (!hasCapability(is, StreamCapability_CheckedContent)) return;
    is.clear();
    // Straight to the buffer: its failure is raised as it is, whatever the stream's state.
    is.rdbuf()->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    is.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::in);
}

random_access_compressed_ifstream::random_access_compressed_ifstream(const std::string& filename)
    : random_access_compressed_ifstream(filename.c_str()) {}

random_access_compressed_ifstream::random_access_compressed_ifstream(const char* filename)
    : random_access_compressed_ifstream(filename, gzip_index_options_scope::current()) {}

random_access_compressed_ifstream::random_access_compressed_ifstream(const char* filename,
                                                                     const gzip_index_options& options)
    : std::istream(nullptr) {
    auto file = std::make_unique<std::filebuf>();
    fileBufferSpace_.reset(new char[kPlainBufferSize]);
    file->pubsetbuf(fileBufferSpace_.get(), kPlainBufferSize);
    std::filebuf* raw = file.get();
    buffer_ = std::move(file);
    rdbuf(raw);
    if (filename == nullptr || isSpecialFile(filename) ||
        !raw->open(filename, std::ios_base::in | std::ios_base::binary)) {
        setstate(std::ios_base::failbit);
        return;
    }

    char magic[2];
    // A file shorter than two bytes counts as plain.
    bool gzip = raw->sgetn(magic, 2) == 2 && static_cast<unsigned char>(magic[0]) == 0x1F &&
                static_cast<unsigned char>(magic[1]) == 0x8B;
    if (!gzip) {
        // Rewinding lets the plain reader see the two sniffed bytes.
        raw->pubseekpos(0, std::ios_base::in);
        return;
    }

    // The plain buffer is released first; the gzip buffer opens the file again itself.
    raw->close();
    rdbuf(nullptr);
    buffer_.reset();
    fileBufferSpace_.reset();
    random_access_compressed_streambuf* gzipBuffer = nullptr;
    try {
        auto made = std::make_unique<random_access_compressed_streambuf>(
            filename, std::ios_base::in | std::ios_base::binary, options);
        gzipBuffer = made.get();
        buffer_ = std::move(made);
    } catch (const std::bad_alloc&) {
        setstate(std::ios_base::badbit);
        return;
    }
    rdbuf(buffer_.get());
    attachReaderDataStore(*this, gzipBuffer->readerDataStore());
    compressionType_ = CompressionType_GZIP;
    announceCapabilities(*this, StreamCapability_CostlyEnd | StreamCapability_CheckedContent);
    exceptions(std::ios_base::badbit);
}

random_access_compressed_ifstream::~random_access_compressed_ifstream() {
    exceptions(std::ios_base::goodbit);  // dropping the buffer sets badbit
    // Detaching first keeps the stream from pointing at the buffer that buffer_ frees during
    // member destruction.
    rdbuf(nullptr);
}

}  // namespace util
}  // namespace kavro
