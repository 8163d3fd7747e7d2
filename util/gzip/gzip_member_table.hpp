// The table of members a self-indexed gzip file carries in its first member's comment:
// one member per indexed piece of the document, the table listing each piece's name and
// the file offset of its member's deflate data.
//
// The comment starts "FU" and version byte 1, then the widths of the name and offset
// fields (one byte each), then slots of name and offset. A used slot holds the name,
// right-aligned and left-padded with byte 0xAC, and the offset as decimal digits, padded
// the same way; the first slot that does not parse ends the table (the unused ones are
// all 0x01). The comment ends with the usual zero byte, and the first member's deflate
// data start right after it (after the header CRC, when the header has one).
//
// Every other member's header lies in the 10 bytes before its offset, and the 8 bytes
// before that header are the previous member's trailer: its CRC-32 and its length mod
// 2^32, whose sum gives each member's decompressed offset without inflating anything.
// The table is refused when it is not in the file as described: offsets that do not rise
// by at least one member's smallest size, a header missing at an offset, a member whose
// compressed size could inflate to 4 GiB or more (its length mod 2^32 would be
// ambiguous) or whose length is more than its compressed size can give. What the file's
// members really hold is checked as they are inflated (GzipIndex).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavro {
namespace util {

struct GzipMember {
    std::string name;        // the slot's name, its padding taken off
    std::int64_t data = 0;   // file offset of the member's deflate data
    std::int64_t header = 0; // file offset of the member's header
    std::int64_t out = 0;    // decompressed offset of the member's first byte
    std::int64_t member = 1; // the member, counted from 1
};

struct GzipMemberTable {
    std::vector<GzipMember> members;  // in file order; the first is the member holding the table
};

// Reads the member table of the gzip file open at `fd` (`fileSize` bytes) with pread.
// Returns false (with `table` empty) when the file carries none or one that is refused;
// throws std::bad_alloc when memory runs out. Reads and keeps no more than the comment
// and 18 bytes per member.
bool readGzipMemberTable(int fd, std::int64_t fileSize, GzipMemberTable& table);

// The decimal number after the last '=' of `id`, as the table names a spectrum's member
// ("scan=19" -> 19); -1 when `id` does not end so.
std::int64_t trailingNumber(const std::string& id);

}  // namespace util
}  // namespace kavro
