/*
 * Saves a gzip file's checkpoint index to disk and loads it back, so a later open can skip
 * decoding the whole file. The file is a 64-byte Head followed by three sections in order: the
 * table (a TableHead, then one PointRecord per access point), the windows (each point's window
 * deflated), and the readers' data (key/value pairs). savedIndexBytes lays these out,
 * sealSavedIndex fills in every CRC, and writeSavedIndex puts the bytes in place through a
 * temporary file and a rename. loadSavedIndex checks ownership, the Head, the file's identity,
 * size bounds and every point before handing back a SavedGzipIndex. Windows and readers' data are
 * read later, on demand, through SavedWindows::read and loadReaderData.
 */
#include "util/gzip/gzip_saved_index.hpp"

#include <atomic>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <isa-l/crc.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/SHA1.hpp"

namespace kavro {
namespace util {

namespace {

// Compared with memcmp at load; a file not starting with these bytes is refused as damaged.
constexpr char kMagic[8] = {'k', 'a', 'v', 'r', 'o', 'g', 'z', 'i'};
// Any other value in Head::format makes loadSavedIndex refuse the file.
constexpr std::uint32_t kFormat = 4;
// Identity hashes min(kEdge, size) bytes at each end; a file shorter than this is hashed whole,
// twice, since both reads start at offset 0.
constexpr std::int64_t kEdge = 65536;                  // bytes hashed at each end of the file
// Load refuses a Head whose spacing lies outside [kMinSpacing, kMaxSpacing].
constexpr std::uint32_t kMinSpacing = 65536;           // output between points, at least
constexpr std::uint32_t kMaxSpacing = 1u << 30;
// Bounds the content size at load: a 1,000-byte gzip file may claim at most 1,032,000 bytes of
// content.
constexpr std::int64_t kMaxExpansion = 1032;           // deflate's most output per input byte
// loadReaderData refuses a readers section longer than 16 MiB plus 4 bytes per content byte: for 1
// MiB of content, at most 20 MiB.
constexpr std::uint64_t kReaderSlack = 16u << 20;      // readers' data beyond 4 bytes per content byte

// Written and read back as raw bytes with memcpy, so the saved file is in the host's byte order
// and struct layout.
struct Head {
    char magic[8];
    std::uint32_t format;
    // Covers only the bytes from tableLength on, so it also covers tableCrc and readersCrc, and
    // must be computed after them.
    std::uint32_t headCrc;       // CRC-32 of the head's bytes after this field
    std::uint64_t tableLength;
    std::uint64_t readersLength;
    std::uint64_t windowsLength;
    std::uint32_t tableCrc;
    std::uint32_t readersCrc;
    std::uint32_t spacing;
    std::uint32_t reserved;
    std::uint64_t reserved2;
};
// 16 (8 magic bytes, 4 format, 4 headCrc): the CRC runs over the remaining 48 bytes.
constexpr std::size_t kHeadCrcFrom = offsetof(Head, tableLength);

struct IdentityRecord {
    std::int64_t size, seconds, nanoseconds;
    unsigned char digest[20];
    std::uint32_t reserved;
};
// The table's fixed part: the identity, the content's size and the count of points.
struct TableHead {
    IdentityRecord identity;
    std::int64_t size;
    std::uint64_t count;
};
struct PointRecord {
    std::int64_t in, out, member, windowAt;
    std::uint32_t windowStored, windowLength, windowCrc, memberCrc, memberLength, spanCrc;
    std::uint8_t bits;
    std::uint8_t reserved[3];
    std::uint32_t inCrc;
};
// Each record is copied with memcpy at fixed 64-byte strides, so any change in padding would shift
// every offset; this stops such a build.
static_assert(sizeof(Head) == 64 && sizeof(TableHead) == 64 && sizeof(PointRecord) == 64, "packed layout");

// Appends the object's raw bytes; the loaders read them back with memcpy into the same type.
template <class T>
void put(std::string& to, const T& value) {
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The gzip CRC-32 from ISA-L, started from 0, used for every checksum in the file.
std::uint32_t crcOf(const char* data, std::size_t length) {
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), length);
}

// Reads exactly n bytes at offset; false on a short read or an error.
bool readAt(int fd, std::int64_t offset, char* to, std::size_t n) {
    // A return of 0 (end of file) counts as failure, so a truncated index is never read past its
    // end.
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        offset += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Keeps writing after short writes and retries on EINTR; any other error or a zero-byte write
// gives false.
bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Bounded reads from a section.
class Cursor {
public:
    Cursor(const char* data, std::size_t length) : data_(data), left_(length) {}
    bool take(void* to, std::size_t n) {
        if (left_ < n) return false;
        std::memcpy(to, data_, n);
        data_ += n;
        left_ -= n;
        return true;
    }
    bool take(std::string& to, std::uint64_t n) {
        if (left_ < n) return false;
        to.assign(data_, static_cast<std::size_t>(n));
        data_ += n;
        left_ -= static_cast<std::size_t>(n);
        return true;
    }
    std::size_t left() const { return left_; }

private:
    const char* data_;
    std::size_t left_;
};

// Whether a point fits the file and follows `last` (null for the first).
bool pointFits(const PointRecord& p, const PointRecord* last, const TableHead& table, std::uint32_t spacing,
               std::uint64_t windowsLength) {
    // windowLength is either a full window or the member's length (a member shorter than a
    // window); the windowAt test subtracts only after windowAt <= windowsLength has held.
    if (p.bits > 7 || p.in < 10 || p.in > table.identity.size || p.out < 0 || p.out > table.size || p.member < 1 ||
        p.windowLength > kAccessWindow || p.windowStored > compressBound(kAccessWindow) ||
        (p.windowLength != kAccessWindow && p.windowLength != p.memberLength) || p.windowAt < 0 ||
        static_cast<std::uint64_t>(p.windowAt) > windowsLength || windowsLength - p.windowAt < p.windowStored)
        return false;
    if (!last) return p.out == 0 && p.member == 1 && p.memberLength == 0 && p.memberCrc == 0;
    // Offsets are inside the file here, so bit offsets cannot overflow.
    const std::int64_t bitAt = p.in * 8 - p.bits;
    return p.out - last->out >= static_cast<std::int64_t>(spacing) && bitAt > last->in * 8 - last->bits &&
           p.member >= last->member;
}

// windowAt is the offset of the stored window within the windows section; windowCrc is over the
// inflated window, not the stored bytes.
void toRecord(const GzipAccessPoint& p, std::int64_t windowAt, const std::string& stored, PointRecord& r) {
    r = PointRecord{};
    r.in = p.in;
    r.out = p.out;
    r.member = p.member;
    r.windowAt = windowAt;
    r.windowStored = static_cast<std::uint32_t>(stored.size());
    r.windowLength = static_cast<std::uint32_t>(p.window.size());
    r.windowCrc = crcOf(p.window.data(), p.window.size());
    r.memberCrc = p.memberCrc;
    r.memberLength = p.memberLength;
    r.spanCrc = p.spanCrc;
    r.bits = static_cast<std::uint8_t>(p.bits);
    r.inCrc = p.inCrc;
}

// The window deflated as the windows section keeps it.
std::string deflated(const std::string& window) {
    uLongf length = compressBound(static_cast<uLong>(window.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(window.data()),
                  static_cast<uLong>(window.size()), 1) != Z_OK)
        throw std::bad_alloc();
    out.resize(length);
    return out;
}

// Inflates a stored window of `length` bytes; false when it is not exactly that.
bool inflated(const char* stored, std::size_t storedLength, std::size_t length, std::string& window) {
    window.assign(kAccessWindow + 1, '\0');
    uLongf got = static_cast<uLongf>(window.size());
    if (uncompress(reinterpret_cast<Bytef*>(&window[0]), &got, reinterpret_cast<const Bytef*>(stored),
                   static_cast<uLong>(storedLength)) != Z_OK ||
        got != length)
        return false;
    window.resize(got);
    return true;
}

}  // namespace

// The name is the SHA-1, in 40 hex digits, of the absolute, lexically normalised path plus
// ".gzindex": "a/./b.gz" and "a/b.gz" share a name, and links are not resolved. When no absolute
// path can be formed, the path is hashed as given.
std::string savedIndexPath(const std::string& dir, const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    const std::string key = absolute.lexically_normal().string();
    SHA1 sha;
    sha.update(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    sha.finish();
    static const char hex[] = "0123456789abcdef";
    std::string name;
    for (int k = 0; k < 20; ++k) {
        name.push_back(hex[sha.digest()[k] >> 4]);
        name.push_back(hex[sha.digest()[k] & 15]);
    }
    return (std::filesystem::path(dir) / (name + ".gzindex")).string();
}

bool operator==(const GzipFileIdentity& a, const GzipFileIdentity& b) {
    return a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && std::memcmp(a.digest, b.digest, sizeof a.digest) == 0;
}

// Only regular files get an identity: size, modification time to the nanosecond and the SHA-1 of
// the two edge reads. An empty file reads 0 bytes twice and hashes nothing.
bool fileIdentity(int fd, GzipFileIdentity& identity) {
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    const std::int64_t edge = std::min(kEdge, identity.size);
    std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<std::size_t>(edge) + 1]);
    if (!buf) return false;
    SHA1 sha;
    for (const std::int64_t at : {std::int64_t(0), identity.size - edge}) {
        if (!readAt(fd, at, buf.get(), static_cast<std::size_t>(edge))) return false;
        sha.update(reinterpret_cast<const unsigned char*>(buf.get()), static_cast<std::size_t>(edge));
    }
    sha.finish();
    std::memcpy(identity.digest, sha.digest(), sizeof identity.digest);
    return true;
}

// Closes the descriptor it was given, so each descriptor belongs to one SavedWindows.
SavedWindows::~SavedWindows() {
    ::close(fd_);
}

// Bounds are checked against the windows section's length, then the stored bytes are read at base_
// plus windowAt, inflated to exactly windowLength bytes and checked against windowCrc.
bool SavedWindows::read(const SavedPoint& point, std::string& window) const {
    if (point.windowAt < 0 || point.windowAt > length_ || static_cast<std::uint64_t>(length_ - point.windowAt) < point.windowStored ||
        point.windowStored > compressBound(kAccessWindow))
        return false;
    std::string stored(point.windowStored, '\0');
    return readAt(fd_, base_ + point.windowAt, &stored[0], stored.size()) &&
           inflated(stored.data(), stored.size(), point.windowLength, window) &&
           crcOf(window.data(), window.size()) == point.windowCrc;
}

bool loadSavedIndex(const std::string& file, const GzipFileIdentity& identity, SavedGzipIndex& index,
                    std::string& why) {
    // Links are not followed: the index is the file in the directory, or none.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        why = errno == ENOENT ? "no saved index" : errno == ELOOP ? "the saved index is a link" : "the saved index cannot be opened";
        return false;
    }
    // Holds fd only so that the destructor closes it on each return; its zero base and length are
    // never read.
    auto windows = std::make_shared<SavedWindows>(fd, 0, 0);  // closes the file on every way out
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "the saved index is not a regular file";
        return false;
    }
    // Whoever else could write it could make it say anything.
    if (info.st_uid != ::geteuid()) {
        why = "the saved index is owned by another user";
        return false;
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        why = "the saved index is writable by group or others";
        return false;
    }
    // Set before the layout checks, so every bare `return false` below reports damage.
    why = "the saved index is damaged or of another layout";
    Head head;
    if (!readAt(fd, 0, reinterpret_cast<char*>(&head), sizeof head) || std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 ||
        head.format != kFormat || head.headCrc != crcOf(reinterpret_cast<const char*>(&head) + kHeadCrcFrom, sizeof head - kHeadCrcFrom))
        return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    // Each length is bounded by the file size on its own, and together they must match the file's
    // size exactly, leaving no missing or trailing bytes.
    if (head.tableLength < sizeof(TableHead) || head.tableLength > fileSize || head.readersLength > fileSize ||
        head.windowsLength > fileSize || fileSize != sizeof head + head.tableLength + head.readersLength + head.windowsLength ||
        head.spacing < kMinSpacing || head.spacing > kMaxSpacing)
        return false;
    TableHead table;
    if (!readAt(fd, sizeof head, reinterpret_cast<char*>(&table), sizeof table)) return false;
    GzipFileIdentity was;
    was.size = table.identity.size;
    was.modifiedSeconds = table.identity.seconds;
    was.modifiedNanoseconds = table.identity.nanoseconds;
    std::memcpy(was.digest, table.identity.digest, sizeof was.digest);
    if (!(was == identity)) {
        why = "the saved index was made for another version of the file";
        return false;
    }
    // Bounds from the gzip file alone, before anything is allocated: the content cannot be
    // longer than deflate makes of its bytes, and points stand `spacing` apart.
    const std::int64_t maxSize = identity.size * kMaxExpansion;
    // With a content size of 200,000 and spacing 65,536, at most 4 points fit (200000 / 65536 +
    // 1). The table must hold exactly that many 64-byte records, and the windows no more than each
    // point's largest deflated window.
    if (table.size < 0 || table.size > maxSize || table.count == 0 ||
        table.count > static_cast<std::uint64_t>(table.size) / head.spacing + 1 ||
        head.tableLength != sizeof table + table.count * sizeof(PointRecord) ||
        head.windowsLength > table.count * compressBound(kAccessWindow)) {
        why = "the saved index claims more than the file could need";
        return false;
    }
    std::string bytes(head.tableLength, '\0');
    // The table is read again as a whole, its TableHead included, because tableCrc covers all of
    // it.
    if (!readAt(fd, sizeof head, &bytes[0], bytes.size()) || crcOf(bytes.data(), bytes.size()) != head.tableCrc) return false;
    index.points.clear();
    index.points.reserve(static_cast<std::size_t>(table.count));
    PointRecord last{};
    for (std::uint64_t k = 0; k < table.count; ++k) {
        PointRecord r;
        std::memcpy(&r, bytes.data() + sizeof table + k * sizeof r, sizeof r);
        // last holds the previous accepted record, so each point is checked against the one before
        // it.
        if (!pointFits(r, k == 0 ? nullptr : &last, table, head.spacing, head.windowsLength)) {
            why = "a saved access point does not fit the file";
            return false;
        }
        last = r;
        SavedPoint p;
        p.in = r.in;
        p.out = r.out;
        p.member = r.member;
        p.bits = r.bits;
        p.memberCrc = r.memberCrc;
        p.memberLength = r.memberLength;
        p.spanCrc = r.spanCrc;
        p.inCrc = r.inCrc;
        p.windowAt = r.windowAt;
        p.windowStored = r.windowStored;
        p.windowLength = r.windowLength;
        p.windowCrc = r.windowCrc;
        index.points.push_back(p);
    }
    index.size = table.size;
    // Readers' data follow the windows, matching the section order savedIndexBytes writes.
    index.readersAt = static_cast<std::int64_t>(sizeof head + head.tableLength + head.windowsLength);
    index.readersLength = head.readersLength;
    index.readersCrc = head.readersCrc;
    // The duplicate outlives the local `windows`, whose destruction closes fd. index.fd and
    // index.windows share `own`, which the SavedWindows closes when its last owner goes, so
    // index.fd stays usable only while index.windows is held.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        why = "the saved index cannot be opened";
        return false;
    }
    index.fd = own;
    index.windows = std::make_shared<SavedWindows>(own, static_cast<std::int64_t>(sizeof head + head.tableLength),
                                                   static_cast<std::int64_t>(head.windowsLength));
    why.clear();
    return true;
}

// Layout: a 64-bit count, then for each entry a 32-bit key length, the key, a 64-bit data length
// and the data, with no bytes left over. A repeated key keeps its last data; readerData changes
// only on success.
bool loadReaderData(const SavedGzipIndex& index, std::map<std::string, std::string>& readerData, std::string& why) {
    why = "the readers' data of the saved index are damaged";
    if (index.fd < 0 || index.readersLength > kReaderSlack + 4 * static_cast<std::uint64_t>(index.size)) {
        why = "the readers' data of the saved index claim more than the file could need";
        return false;
    }
    std::string bytes;
    try {
        // A failed allocation is reported with the damage message already in why.
        bytes.resize(static_cast<std::size_t>(index.readersLength));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!readAt(index.fd, index.readersAt, &bytes[0], bytes.size()) || crcOf(bytes.data(), bytes.size()) != index.readersCrc)
        return false;
    Cursor in(bytes.data(), bytes.size());
    std::uint64_t count = 0;
    // count is bounded by the bytes left; the per-entry reads then refuse any entry running past
    // the section.
    if (!in.take(&count, sizeof count) || count > in.left()) return false;
    std::map<std::string, std::string> found;
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint32_t keyLength = 0;
        std::uint64_t length = 0;
        std::string key, data;
        if (!in.take(&keyLength, sizeof keyLength) || !in.take(key, keyLength) || !in.take(&length, sizeof length) ||
            !in.take(data, length))
            return false;
        found[key] = std::move(data);
    }
    if (in.left() != 0) return false;
    readerData = std::move(found);
    why.clear();
    return true;
}

// Lays out head, table, windows and readers, each point's window deflated as it goes; every CRC is
// left zero for sealSavedIndex. spacing is narrowed to 32 bits, and load refuses values outside
// [kMinSpacing, kMaxSpacing].
std::string savedIndexBytes(const GzipFileIdentity& identity, std::int64_t spacing, const GzipAccessPoints& points,
                            const std::map<std::string, std::string>& readerData) {
    TableHead table{};
    table.identity = IdentityRecord{identity.size, identity.modifiedSeconds, identity.modifiedNanoseconds, {}, 0};
    std::memcpy(table.identity.digest, identity.digest, sizeof table.identity.digest);
    table.size = points.size;
    table.count = points.points.size();
    std::string tableBytes, windows, readers;
    put(tableBytes, table);
    for (const GzipAccessPoint& p : points.points) {
        const std::string stored = deflated(p.window);
        PointRecord r;
        toRecord(p, static_cast<std::int64_t>(windows.size()), stored, r);
        put(tableBytes, r);
        windows += stored;
    }
    put(readers, static_cast<std::uint64_t>(readerData.size()));
    for (const auto& [key, data] : readerData) {
        put(readers, static_cast<std::uint32_t>(key.size()));
        readers += key;
        put(readers, static_cast<std::uint64_t>(data.size()));
        readers += data;
    }
    Head head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.format = kFormat;
    head.tableLength = tableBytes.size();
    head.readersLength = readers.size();
    head.windowsLength = windows.size();
    head.spacing = static_cast<std::uint32_t>(spacing);
    std::string bytes;
    bytes.reserve(sizeof head + tableBytes.size() + readers.size() + windows.size());
    put(bytes, head);
    bytes += tableBytes;
    bytes += windows;
    bytes += readers;
    sealSavedIndex(bytes);
    return bytes;
}

// Works from the lengths in the Head alone, checking each against the bytes actually there. Window
// CRCs come first, then the table CRC over them, then the readers' CRC; a point whose window falls
// outside the bytes or does not inflate to its length keeps its CRC. Bytes shorter than a Head are
// left as they are.
void sealSavedIndex(std::string& bytes) {
    Head head;
    if (bytes.size() < sizeof head) return;
    std::memcpy(&head, bytes.data(), sizeof head);
    const std::uint64_t left = bytes.size() - sizeof head;
    if (head.tableLength <= left) {
        char* table = &bytes[sizeof head];
        // Each window's CRC-32, where it inflates to the length its record gives.
        if (head.tableLength >= sizeof(TableHead)) {
            const std::uint64_t windowsAt = sizeof head + head.tableLength;
            for (std::uint64_t at = sizeof(TableHead); at + sizeof(PointRecord) <= head.tableLength; at += sizeof(PointRecord)) {
                PointRecord r;
                std::memcpy(&r, table + at, sizeof r);
                std::string window;
                if (windowsAt > bytes.size() || r.windowAt < 0 || static_cast<std::uint64_t>(r.windowAt) > bytes.size() - windowsAt ||
                    bytes.size() - windowsAt - r.windowAt < r.windowStored ||
                    !inflated(bytes.data() + windowsAt + r.windowAt, r.windowStored, r.windowLength, window))
                    continue;
                r.windowCrc = crcOf(window.data(), window.size());
                std::memcpy(table + at, &r, sizeof r);
            }
        }
        head.tableCrc = crcOf(table, static_cast<std::size_t>(head.tableLength));
        if (head.windowsLength <= left - head.tableLength && head.readersLength <= left - head.tableLength - head.windowsLength)
            head.readersCrc = crcOf(table + head.tableLength + head.windowsLength, static_cast<std::size_t>(head.readersLength));
    }
    // Last, because the range it covers includes tableCrc and readersCrc.
    head.headCrc = crcOf(reinterpret_cast<const char*>(&head) + kHeadCrcFrom, sizeof head - kHeadCrcFrom);
    std::memcpy(&bytes[0], &head, sizeof head);
}

bool writeSavedIndex(const std::string& file, const std::string& bytes) {
    std::error_code ec;
    const std::filesystem::path target(file);
    // Errors are ignored here; a directory that cannot be made makes the open below fail.
    std::filesystem::create_directories(target.parent_path(), ec);
    static std::atomic<unsigned> serial{0};
    // The process id and a per-process counter keep concurrent writers, in this process or others,
    // from sharing a temporary file.
    const std::string temp =
        file + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1));
    // O_EXCL and O_NOFOLLOW refuse an existing file or a link at that name; mode 0644, less the
    // umask, never grants group or others write access, which loadSavedIndex requires.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const bool closed = ::close(fd) == 0;
    // rename replaces the target in one step on the same filesystem, so a reader opens either the
    // old index or the complete new one; on any failure the temporary file is removed.
    if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace util
}  // namespace kavro
