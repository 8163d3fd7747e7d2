/*
 * Opens the .ibd read-only and serves positioned reads from one file descriptor, which the
 * destructor closes; the size is taken once, at opening. Around it sit helpers that find the .ibd
 * next to an imzML document, with a case-blind fallback. Other helpers convert UUIDs between the
 * document's text and the file's first 16 bytes.
 */
#include "msdata/imzml/IbdFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace imzml {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Gives -1 for any character that is not a hex digit, which parseUuid uses to refuse the text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::shared_ptr<const IbdFile> IbdFile::open(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO, which the fstat check then refuses as not a
    // regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw util::file_not_readable_error("[IbdFile] Unable to open file " + path +
                                            (errno == ENOENT ? ": file not found" : ""));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw util::file_not_readable_error("[IbdFile] Unable to open file " + path + ": not a regular file");
    }
    // The constructor is private, so every IbdFile is made here and shared as const.
    return std::shared_ptr<const IbdFile>(new IbdFile(path, fd, static_cast<std::uint64_t>(st.st_size)));
}

IbdFile::~IbdFile() { ::close(fd_); }

std::string IbdFile::name() const { return std::filesystem::path(path_).filename().string(); }

bool IbdFile::read(std::uint64_t offset, std::size_t n, unsigned char* out) const {
    while (n > 0) {
        // pread leaves the descriptor's own offset alone; short reads advance the window, an
        // interrupted one is retried, and zero bytes means the file ended.
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<Uuid> IbdFile::uuid() const {
    Uuid u;
    // The size test spares a read that could only fail.
    if (size_ < u.size() || !read(0, u.size(), u.data())) return std::nullopt;
    return u;
}

std::string expectedIbdPath(const std::string& imzmlPath) {
    return std::filesystem::path(imzmlPath).replace_extension(".ibd").string();
}

std::string findIbdBeside(const std::string& imzmlPath) {
    const std::filesystem::path expected(expectedIbdPath(imzmlPath));
    std::error_code ec;
    // Errors from exists or from the listing are treated as no file, never thrown.
    if (std::filesystem::exists(expected, ec)) return expected.string();
    const std::filesystem::path folder = expected.has_parent_path() ? expected.parent_path() : ".";
    const std::string wanted = expected.filename().string();
    std::string found;
    // For "data/run.imzML" with only RUN.IBD and run.IBD present, RUN.IBD is chosen, since
    // uppercase sorts first byte-wise.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The lowest of several names is taken, so the choice never depends on listing order.
        if (sameIgnoringCase(name, wanted) && (found.empty() || name < found)) found = name;
    }
    return found.empty() ? std::string() : (expected.parent_path() / found).string();
}

std::optional<Uuid> parseUuid(const std::string& text) {
    std::string digits;
    std::size_t begin = 0, end = text.size();
    // Braces are removed only as a pair, and dashes are skipped wherever they fall, so any
    // grouping of the 32 digits is accepted.
    if (end >= 2 && text[0] == '{' && text[end - 1] == '}') ++begin, --end;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '-') continue;
        if (hexValue(text[i]) < 0) return std::nullopt;
        digits += text[i];
    }
    Uuid u;
    if (digits.size() != 2 * u.size()) return std::nullopt;
    for (std::size_t i = 0; i < u.size(); ++i)
        u[i] = static_cast<unsigned char>(hexValue(digits[2 * i]) * 16 + hexValue(digits[2 * i + 1]));
    return u;
}

std::string uuidText(const Uuid& uuid) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : uuid) {
        // Each byte gives its high digit, then its low one.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace imzml
}  // namespace msdata
}  // namespace kavro
