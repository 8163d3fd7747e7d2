#include "util/gzip/gzip_member_table.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace kavro {
namespace util {

namespace {

constexpr unsigned char kPad = 0xAC;
constexpr int kMaxDigits = 18;                  // an offset beyond int64 is no offset
constexpr std::int64_t kMaxNameLength = 65536;  // a longer FNAME is not from a writer of the table
// Header, the shortest deflate data and trailer: offsets rise by at least this much.
constexpr std::int64_t kSmallestMember = 10 + 2 + 8;
// Deflate gives at most 1032 bytes per compressed byte: a member whose compressed size
// stays below this bound cannot reach 4 GiB, and its length mod 2^32 is its length.
constexpr std::int64_t kMaxRatio = 1032;
constexpr std::int64_t kMaxMemberIn = (std::int64_t(1) << 32) / kMaxRatio - 1;

// Reads the file in order from an offset, a chunk at a time.
class FileBytes {
public:
    FileBytes(int fd, std::int64_t fileSize, std::int64_t at) : fd_(fd), size_(fileSize), next_(at) {}

    // The next byte; -1 at the end of the file or on a read error.
    int get() {
        if (pos_ == len_) {
            if (next_ >= size_) return -1;
            const ssize_t got = readAt(fd_, buf_, sizeof buf_, next_);
            if (got <= 0) return -1;
            pos_ = 0;
            len_ = static_cast<std::size_t>(got);
            next_ += got;
        }
        return buf_[pos_++];
    }
    // Offset of the byte get() returns next.
    std::int64_t offset() const { return next_ - static_cast<std::int64_t>(len_ - pos_); }

    static ssize_t readAt(int fd, unsigned char* dst, std::size_t n, std::int64_t at) {
        for (;;) {
            const ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }

private:
    int fd_;
    std::int64_t size_;
    std::int64_t next_;
    unsigned char buf_[16384];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

bool readExactly(int fd, unsigned char* dst, std::size_t n, std::int64_t at) {
    return FileBytes::readAt(fd, dst, n, at) == static_cast<ssize_t>(n);
}

// One slot: the name (padding, then text) and the offset (padding, then digits).
bool readSlot(FileBytes& bytes, int nameWidth, int offsetWidth, std::string& name, std::int64_t& offset) {
    name.clear();
    bool padding = true;
    for (int k = 0; k < nameWidth; ++k) {
        const int c = bytes.get();
        if (c <= 1) return false;  // end of file, the terminator or an unused slot
        if (padding && c == kPad) continue;
        padding = false;
        name.push_back(static_cast<char>(c));
    }
    if (name.empty()) return false;
    offset = 0;
    int digits = 0;
    padding = true;
    for (int k = 0; k < offsetWidth; ++k) {
        const int c = bytes.get();
        if (c < 0) return false;
        if (padding && c == kPad) continue;
        padding = false;
        if (c < '0' || c > '9' || ++digits > kMaxDigits) return false;
        offset = offset * 10 + (c - '0');
    }
    return digits > 0;
}

bool readTable(int fd, std::int64_t fileSize, GzipMemberTable& table) {
    unsigned char head[10];
    if (fileSize < 10 || !readExactly(fd, head, sizeof head, 0)) return false;
    const int flags = head[3];
    if (head[0] != 0x1F || head[1] != 0x8B || head[2] != 8 || (flags & 0xE0) != 0 || !(flags & 0x10)) return false;
    std::int64_t at = 10;
    if (flags & 0x04) {  // FEXTRA
        unsigned char len[2];
        if (!readExactly(fd, len, 2, at)) return false;
        at += 2 + (len[0] | (len[1] << 8));
    }
    if (flags & 0x08) {  // FNAME
        FileBytes name(fd, fileSize, at);
        int c;
        while ((c = name.get()) > 0)
            if (name.offset() - at > kMaxNameLength) return false;
        if (c < 0) return false;
        at = name.offset();
    }
    FileBytes comment(fd, fileSize, at);
    if (comment.get() != 'F' || comment.get() != 'U' || comment.get() != 1) return false;
    const int nameWidth = comment.get();
    const int offsetWidth = comment.get();
    if (nameWidth <= 0 || offsetWidth <= 0) return false;

    std::vector<GzipMember>& members = table.members;
    GzipMember slot;
    std::int64_t slotStart = comment.offset();
    while (readSlot(comment, nameWidth, offsetWidth, slot.name, slot.data)) {
        // Each member takes room in the file: the table cannot list more than it holds.
        const std::int64_t least = members.empty() ? 0 : members.back().data + kSmallestMember;
        if (slot.data < least || slot.data > fileSize - 8) return false;
        slot.member = static_cast<std::int64_t>(members.size()) + 1;
        members.push_back(slot);
        slotStart = comment.offset();
    }
    if (members.empty()) return false;
    // The rest of the comment (unused slots) up to its terminator: the first member's data
    // follow it, after the header CRC when there is one.
    FileBytes rest(fd, fileSize, slotStart);
    int c;
    while ((c = rest.get()) > 0)
        if (rest.offset() > members.front().data) return false;
    if (c < 0 || rest.offset() + ((flags & 0x02) ? 2 : 0) != members.front().data) return false;

    // Every other member: its header before its data, the previous member's trailer before
    // that header.
    members.front().header = 0;
    members.front().out = 0;
    for (std::size_t k = 1; k < members.size(); ++k) {
        GzipMember& m = members[k];
        const GzipMember& previous = members[k - 1];
        m.header = m.data - 10;
        const std::int64_t compressed = m.header - 8 - previous.data;
        if (compressed < 2 || compressed > kMaxMemberIn) return false;
        unsigned char b[18];
        if (!readExactly(fd, b, sizeof b, m.header - 8)) return false;
        const unsigned char* h = b + 8;
        if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & ~0x01) != 0) return false;
        const std::int64_t length = std::int64_t(b[4]) | (std::int64_t(b[5]) << 8) | (std::int64_t(b[6]) << 16) |
                                    (std::int64_t(b[7]) << 24);
        if (length == 0 || length > compressed * kMaxRatio) return false;
        m.out = previous.out + length;
    }
    return true;
}

}  // namespace

bool readGzipMemberTable(int fd, std::int64_t fileSize, GzipMemberTable& table) {
    table.members.clear();
    if (fd >= 0 && readTable(fd, fileSize, table)) return true;
    table.members.clear();
    table.members.shrink_to_fit();
    return false;
}

std::int64_t trailingNumber(const std::string& id) {
    const std::size_t eq = id.rfind('=');
    if (eq == std::string::npos || eq + 1 == id.size() || id.size() - eq - 1 > kMaxDigits) return -1;
    std::int64_t n = 0;
    for (std::size_t k = eq + 1; k < id.size(); ++k) {
        if (id[k] < '0' || id[k] > '9') return -1;
        n = n * 10 + (id[k] - '0');
    }
    return n;
}

}  // namespace util
}  // namespace kavro
