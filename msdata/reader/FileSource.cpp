#include "msdata/reader/FileSource.hpp"

#include <cerrno>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

using Reason = util::file_not_readable_error::Reason;

[[noreturn]] void refuse(const std::string& name, const char* why, Reason reason) {
    throw util::file_not_readable_error("[processFile()] Unable to open file " + name + why, reason);
}

// Refuses a name that cannot be read, before anything opens it (opening a FIFO for
// reading blocks, a device never ends).
void checkReadable(const std::string& filename) {
    // The system would take the name up to its first NUL: another file.
    const std::size_t nul = filename.find('\0');
    if (nul != std::string::npos) refuse(filename.substr(0, nul), "...: its name holds a NUL character", Reason::NulInName);
    if (filename.empty()) refuse(filename, "", Reason::NoName);
    struct stat info;
    if (::stat(filename.c_str(), &info) != 0) refuse(filename, "", Reason::Missing);
    if (S_ISDIR(info.st_mode)) refuse(filename, ": is a directory", Reason::Directory);
    if (::access(filename.c_str(), R_OK) != 0 && errno == EACCES)
        refuse(filename, ": permission denied", Reason::NoPermission);
    if (!S_ISREG(info.st_mode)) refuse(filename, ": not a regular file", Reason::NotRegular);
}

}  // namespace

FileSource FileSource::open(const std::string& filename, const util::gzip_index_options& options) {
    checkReadable(filename);
    std::shared_ptr<util::InputSource> source = util::openInputSource(filename, options);
    if (!source) refuse(filename, "", Reason::Other);
    return FileSource(filename, std::move(source));
}

namespace {

// The first FileSource::kHeadLength bytes of the source's content, padded with zero bytes;
// the stream is left cleared at offset 0.
std::string headOf(const std::shared_ptr<util::InputSource>& source) {
    if (!source) throw std::invalid_argument("[FileSource] Null source.");
    std::string head(FileSource::kHeadLength, '\0');
    std::istream& is = *source->stream();
    is.read(&head[0], static_cast<std::streamsize>(head.size()));
    is.clear();
    is.seekg(0);
    return head;
}

}  // namespace

FileSource::FileSource(std::string filename, std::shared_ptr<util::InputSource> source)
    : source_(std::move(source)), head_(std::move(filename), headOf(source_), source_ && source_->endIsCostly()) {}

}  // namespace msdata
}  // namespace kavro
