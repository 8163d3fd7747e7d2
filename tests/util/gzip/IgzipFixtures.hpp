// Self-indexed gzip files built in the tests: one member per piece, the member table in
// the first member's comment, laid out as the writer of such files lays them out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/util/gzip/GzipFixtures.hpp"

namespace kavro {
namespace testsupport {
namespace igzipfixtures {

struct Piece {
    std::string name;
    std::string text;
};

struct IgzipOptions {
    int nameWidth = 8;
    int offsetWidth = 8;
    std::size_t slots = 16;       // slots in the comment, used or not
    bool extraAndName = false;    // FEXTRA and FNAME before the comment
    char version = 1;
};

struct Igzip {
    std::string bytes;
    std::vector<std::int64_t> data;  // file offset of each member's deflate data
    std::vector<std::int64_t> out;   // decompressed offset of each member
    std::string content;             // every piece in order
};

// A field: `text` right-aligned in `width` bytes, padded with 0xAC (longer text as it is).
inline std::string field(const std::string& text, int width) {
    const std::size_t w = static_cast<std::size_t>(width);
    return text.size() >= w ? text : std::string(w - text.size(), '\xAC') + text;
}

inline Igzip igzip(const std::vector<Piece>& pieces, const IgzipOptions& opt = {}) {
    Igzip g;
    std::string head("\x1F\x8B\x08", 3);
    head += static_cast<char>(0x10 | (opt.extraAndName ? 0x0C : 0));
    head += std::string("\x00\x00\x00\x00\x02\x03", 6);
    if (opt.extraAndName) {
        head += std::string("\x04\x00" "abcd", 6);
        head += std::string("name.mzML\0", 10);
    }
    const std::size_t commentStart = head.size();
    const std::size_t slotWidth = static_cast<std::size_t>(opt.nameWidth + opt.offsetWidth);
    const std::size_t commentSize = 5 + opt.slots * slotWidth + 1;
    // Members after the header: raw deflate data and trailer, from the gzip fixture.
    std::vector<std::string> members;
    std::int64_t at = static_cast<std::int64_t>(commentStart + commentSize);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::string member = gzipfixtures::gzip(pieces[k].text);
        members.push_back(member);
        g.data.push_back(k == 0 ? at : at + 10);
        g.out.push_back(static_cast<std::int64_t>(g.content.size()));
        g.content += pieces[k].text;
        at += static_cast<std::int64_t>(k == 0 ? member.size() - 10 : member.size());
    }
    std::string comment("FU", 2);
    comment += opt.version;
    comment += static_cast<char>(opt.nameWidth);
    comment += static_cast<char>(opt.offsetWidth);
    for (std::size_t k = 0; k < pieces.size() && k < opt.slots; ++k)
        comment += field(pieces[k].name, opt.nameWidth) + field(std::to_string(g.data[k]), opt.offsetWidth);
    if (comment.size() < commentSize - 1) comment += std::string(commentSize - 1 - comment.size(), '\x01');
    comment = comment.substr(0, commentSize - 1);
    comment += '\0';
    g.bytes = head + comment;
    for (std::size_t k = 0; k < members.size(); ++k) g.bytes += k == 0 ? members[k].substr(10) : members[k];
    return g;
}

}  // namespace igzipfixtures
}  // namespace testsupport
}  // namespace kavro
