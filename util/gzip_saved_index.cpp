/*
 * Saves and loads a gzip file's checkpoint index as one file: a fixed Head, then a CRC-checked
 * body with the gzip file's identity, checkpoint table and reader data, then a states section that
 * stays on disk. loadSavedIndex checks the head against the file's real size, checks the body's
 * CRC and identity, and parses the body with a bounded Cursor. It returns a SavedStates holding a
 * duplicate descriptor for later state reads. writeSavedIndex builds the body in memory, fills in
 * the head last, and publishes the file through a temporary name and a rename. Reader data reaches
 * a stream's ReaderDataStore through an ios_base pword slot.
 */
#include "util/gzip_saved_index.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <isa-l/crc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/SHA1.hpp"

namespace kavro {
namespace util {

namespace {

constexpr char kMagic[8] = {'k', 'a', 'v', 'r', 'o', 'g', 'z', 'i'};
// Loading accepts only this exact format number.
constexpr std::uint32_t kFormat = 2;
constexpr std::int64_t kEdge = 65536;                        // bytes hashed at each end of the file
// Checked on each section length before anything is allocated, so the sum of head and both lengths
// in the size check cannot overflow 64 bits.
constexpr std::uint64_t kMaxFile = std::uint64_t(1) << 32;   // larger saved files are not read

// The saved file: this head, then the body it describes, then the states.
struct Head {
    // Written and read as raw bytes: 8+4+4+8+8 = 32 bytes with no padding.
    char magic[8];
    std::uint32_t format;
    std::uint32_t bodyCrc;       // CRC-32 of the body
    std::uint64_t bodyLength;
    std::uint64_t statesLength;
};

// The body: the identity, then the checkpoint table's length and bytes, then the count of
// reader data and each one's key length, key, data length and data. Native byte order.
struct IdentityRecord {
    // Three 8-byte fields plus a 20-byte digest plus `reserved` give 48 bytes, a multiple of 8.
    // `reserved` is written as zero and not checked when loading.
    std::int64_t size, seconds, nanoseconds;
    unsigned char digest[20];
    std::uint32_t reserved;
};

template <class T>
void put(std::string& to, const T& value) {
    // Appends the object's raw bytes, so T must be trivially copyable and the result depends on
    // the host's byte order.
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::uint32_t crcOf(const char* data, std::size_t length) {
    // Seed 0. The writer and the loader use this same function, so their CRCs agree.
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), length);
}

// Reads exactly n bytes at offset; false on a short read or an error.
bool readAt(int fd, std::int64_t offset, char* to, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A return of 0 means end of file. The loop stops there, so a file shorter than expected
        // reads as a failure rather than looping forever.
        if (got <= 0) return false;
        to += got;
        offset += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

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

// Bounded reads from the body.
class Cursor {
public:
    Cursor(const char* data, std::size_t length) : data_(data), left_(length) {}
    bool take(void* to, std::size_t n) {
        // Each take checks the bytes left first, so a length field larger than the rest of the
        // body fails instead of reading past it.
        if (left_ < n) return false;
        std::memcpy(to, data_, n);
        data_ += n;
        left_ -= n;
        return true;
    }
    bool take(std::string& to, std::uint64_t n) {
        // The 64-bit length is compared before the narrowing cast, so a huge value cannot wrap
        // into a small one.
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

// pword slots start out null, so storeOf gives null for a stream that was never attached.
const int kStoreSlot = std::ios_base::xalloc();

ReaderDataStore* storeOf(std::ios_base& stream) {
    return static_cast<ReaderDataStore*>(stream.pword(kStoreSlot));
}

}  // namespace

std::string savedIndexPath(const std::string& dir, const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, the path as given is hashed instead.
    if (ec) absolute = path;
    const std::string key = absolute.lexically_normal().string();
    SHA1 sha;
    sha.update(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    sha.finish();
    static const char hex[] = "0123456789abcdef";
    std::string name;
    // The 20 digest bytes become 40 lowercase hex digits, high nibble first; a byte 0xa5 gives
    // "a5".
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

bool fileIdentity(int fd, GzipFileIdentity& identity) {
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    // For a file under 64 KiB, edge equals the size, so both passes read the whole file and it is
    // hashed twice. An empty file hashes nothing, and buf gets one byte so the allocation is never
    // zero-sized.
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

SavedStates::~SavedStates() {
    ::close(fd_);
}

bool SavedStates::read(std::int64_t offset, std::size_t length, unsigned char* to) const {
    // The check is written as a subtraction so that offset plus length cannot overflow. With
    // length_ 100, offset 90 and length 20, only 10 bytes remain, so it returns false.
    if (offset < 0 || offset > length_ || static_cast<std::uint64_t>(length_ - offset) < length) return false;
    return readAt(fd_, base_ + offset, reinterpret_cast<char*>(to), length);
}

bool loadSavedIndex(const std::string& file, const GzipFileIdentity& identity, SavedGzipIndex& index) {
    // O_NONBLOCK keeps the open from blocking on a FIFO, which the S_ISREG check below then
    // rejects.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    auto states = std::make_shared<SavedStates>(fd, 0, 0);  // closes the file on every way out
    struct stat info;
    Head head;
    // The size must be exactly 32 bytes plus both lengths, so a truncated or extended file fails
    // before the body is allocated.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !readAt(fd, 0, reinterpret_cast<char*>(&head), sizeof head) ||
        std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 || head.format != kFormat ||
        head.bodyLength > kMaxFile || head.statesLength > kMaxFile ||
        static_cast<std::uint64_t>(info.st_size) != sizeof head + head.bodyLength + head.statesLength)
        return false;
    std::string body;
    try {
        body.resize(static_cast<std::size_t>(head.bodyLength));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The whole body is checked against its CRC before any field in it is parsed.
    if (!readAt(fd, sizeof head, &body[0], body.size()) || crcOf(body.data(), body.size()) != head.bodyCrc) return false;

    Cursor in(body.data(), body.size());
    IdentityRecord saved;
    if (!in.take(&saved, sizeof saved)) return false;
    GzipFileIdentity was;
    was.size = saved.size;
    was.modifiedSeconds = saved.seconds;
    was.modifiedNanoseconds = saved.nanoseconds;
    std::memcpy(was.digest, saved.digest, sizeof was.digest);
    if (!(was == identity)) return false;

    std::uint64_t length = 0, count = 0;
    // `length` is reused: first for the table, then for each reader datum.
    if (!in.take(&length, sizeof length) || !in.take(index.table, length) || !in.take(&count, sizeof count))
        return false;
    index.readerData.clear();
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint32_t keyLength = 0;
        std::string key, data;
        if (!in.take(&keyLength, sizeof keyLength) || !in.take(key, keyLength) || !in.take(&length, sizeof length) ||
            !in.take(data, length))
            return false;
        // A repeated key keeps the last data read for it.
        index.readerData[key] = std::move(data);
    }
    // Bytes left over after the last reader datum make the file malformed.
    if (in.left() != 0) return false;
    // The returned states own a duplicate descriptor, because `states` closes the original one on
    // return.
    index.savedStates = std::make_shared<SavedStates>(::dup(fd), static_cast<std::int64_t>(sizeof head + head.bodyLength),
                                                      static_cast<std::int64_t>(head.statesLength));
    return true;
}

bool writeSavedIndex(const std::string& file, const GzipFileIdentity& identity, const SavedGzipIndex& index) {
    // These head bytes are placeholders, overwritten once the body length and CRC are known.
    std::string bytes(sizeof(Head), '\0');
    try {
        IdentityRecord record{identity.size, identity.modifiedSeconds, identity.modifiedNanoseconds, {}, 0};
        std::memcpy(record.digest, identity.digest, sizeof record.digest);
        put(bytes, record);
        put(bytes, static_cast<std::uint64_t>(index.table.size()));
        bytes += index.table;
        put(bytes, static_cast<std::uint64_t>(index.readerData.size()));
        for (const auto& [key, data] : index.readerData) {
            put(bytes, static_cast<std::uint32_t>(key.size()));
            bytes += key;
            put(bytes, static_cast<std::uint64_t>(data.size()));
            bytes += data;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    Head head;
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.format = kFormat;
    head.bodyLength = bytes.size() - sizeof head;
    head.statesLength = index.states.size();
    head.bodyCrc = crcOf(bytes.data() + sizeof head, static_cast<std::size_t>(head.bodyLength));
    std::memcpy(&bytes[0], &head, sizeof head);

    std::error_code ec;
    const std::filesystem::path target(file);
    // A failure here is ignored; the open below then fails and returns false.
    std::filesystem::create_directories(target.parent_path(), ec);
    static std::atomic<unsigned> serial{0};
    // The pid plus a per-process atomic counter keep concurrent writers, whether threads or
    // processes, off the same temporary name, and O_EXCL refuses a name that already exists.
    const std::string temp =
        file + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes.data(), bytes.size()) && writeAll(fd, index.states.data(), index.states.size());
    const bool closed = ::close(fd) == 0;
    // The temporary file sits beside the target, so on POSIX rename replaces the target in one
    // step and readers never see a partial file.
    if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void attachReaderDataStore(std::ios_base& stream, ReaderDataStore* store) {
    // Passing null detaches the store; the find and keep functions then do nothing.
    stream.pword(kStoreSlot) = store;
}

std::optional<std::string> findReaderData(std::ios_base& stream, const std::string& key) {
    ReaderDataStore* store = storeOf(stream);
    if (!store) return std::nullopt;
    return store->findReaderData(key);
}

void keepReaderData(std::ios_base& stream, const std::string& key, std::string data) {
    if (ReaderDataStore* store = storeOf(stream)) store->keepReaderData(key, std::move(data));
}

}  // namespace util
}  // namespace kavro
