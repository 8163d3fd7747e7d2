// The member table of a self-indexed gzip file: the input is the file, read through a
// descriptor as the spectrum list does. A refused table leaves nothing behind; an
// accepted one lists members in file order, numbered from 1, each taking room in the
// file, with rising decompressed offsets and a header where the table says; each
// member's name gives trailingNumber() a number that prints as its digits or -1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "util/gzip/gzip_member_table.hpp"

using kavro::util::GzipMember;
using kavro::util::GzipMemberTable;

namespace {

// A memory file that holds the input; one per process, rewritten for each input.
int inputFile() {
    static const int fd = [] {
        const int f = ::memfd_create("gzip-member-table", 0);
        if (f < 0) std::abort();
        return f;
    }();
    return fd;
}

void write(int fd, const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = inputFile();
    write(fd, data, size);
    const std::int64_t fileSize = static_cast<std::int64_t>(size);
    GzipMemberTable table;
    table.members.resize(3);  // whatever it held before is gone either way
    if (!kavro::util::readGzipMemberTable(fd, fileSize, table)) {
        if (!table.members.empty()) std::abort();
        return 0;
    }
    if (table.members.empty() || table.members.front().header != 0 || table.members.front().out != 0) std::abort();
    for (std::size_t k = 0; k < table.members.size(); ++k) {
        const GzipMember& m = table.members[k];
        if (m.member != static_cast<std::int64_t>(k) + 1 || m.name.empty() || m.data > fileSize - 8) std::abort();
        if (k > 0) {
            const GzipMember& p = table.members[k - 1];
            if (m.header != m.data - 10 || m.header - 8 <= p.data || m.out <= p.out) std::abort();
            if (data[m.header] != 0x1F || data[m.header + 1] != 0x8B) std::abort();
        }
        const std::int64_t n = kavro::util::trailingNumber(m.name);
        if (n >= 0) {
            const std::string digits = std::to_string(n);
            const std::size_t eq = m.name.rfind('=');
            if (eq == std::string::npos || std::stoll(m.name.substr(eq + 1)) != n || digits.size() > m.name.size())
                std::abort();
        }
    }
    return 0;
}
