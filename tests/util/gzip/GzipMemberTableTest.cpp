#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/IgzipFixtures.hpp"
#include "util/gzip/gzip_index.hpp"
#include "util/gzip/gzip_member_table.hpp"

using kavro::testsupport::ScratchDir;
using kavro::util::GzipIndex;
using kavro::util::GzipMemberTable;
using namespace kavro::testsupport::igzipfixtures;

namespace {

std::vector<Piece> pieces(std::size_t n) {
    std::vector<Piece> p{{"Head", "<head>" + kavro::testsupport::gzipfixtures::makeContent(3000, 7) + "\n"}};
    for (std::size_t k = 1; k <= n; ++k)
        p.push_back({std::to_string(k), "<piece n=\"" + std::to_string(k) + "\">" +
                                            kavro::testsupport::gzipfixtures::makeContent(5000 + 300 * k, 11 + k) +
                                            "</piece>\n"});
    p.push_back({"tail", "</all>\n"});
    return p;
}

class GzipMemberTableTest : public ::testing::Test {
protected:
    ScratchDir dir{"member-table"};
    std::vector<char> scratch = std::vector<char>(GzipIndex::kMaxCall);

    bool readTable(const std::string& bytes, GzipMemberTable& table) {
        const std::string path = dir.write("t.gz", bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const bool ok = kavro::util::readGzipMemberTable(fd, static_cast<std::int64_t>(bytes.size()), table);
        ::close(fd);
        return ok;
    }

    // A decoder over `bytes` with the member starts of its table.
    void openWithStarts(const std::string& bytes, GzipIndex& index) {
        GzipMemberTable table;
        ASSERT_TRUE(readTable(bytes, table));
        ASSERT_EQ(index.open(dir.write("d.gz", bytes).c_str()), GzipIndex::kOk);
        std::vector<GzipIndex::MemberStart> starts;
        for (std::size_t k = 1; k < table.members.size(); ++k)
            starts.push_back({table.members[k].header, table.members[k].out, table.members[k].member});
        ASSERT_TRUE(index.addMemberStarts(starts));
    }

    std::string readAt(GzipIndex& index, std::int64_t at, std::size_t n) {
        if (index.seek(at, scratch.data()) != GzipIndex::kOk) return "<seek failed>";
        std::string buf(n, '\0');
        buf.resize(index.read(&buf[0], n));
        return buf;
    }
};

TEST_F(GzipMemberTableTest, TableGivesEachMembersNameFileAndContentOffsets) {
    struct Case {
        const char* label;
        IgzipOptions options;
    };
    IgzipOptions withExtra;
    withExtra.extraAndName = true;
    IgzipOptions wide;
    wide.nameWidth = 12;
    wide.offsetWidth = 9;
    wide.slots = 10000;
    IgzipOptions exact;
    exact.slots = 7;
    for (const Case& c : {Case{"small table", {}}, Case{"extra field and name first", withExtra},
                          Case{"wide fields, many unused slots", wide}, Case{"every slot used", exact}}) {
        SCOPED_TRACE(c.label);
        const Igzip g = igzip(pieces(5), c.options);
        GzipMemberTable table;
        ASSERT_TRUE(readTable(g.bytes, table));
        ASSERT_EQ(table.members.size(), 7u);
        EXPECT_EQ(table.members[0].name, "Head");
        EXPECT_EQ(table.members[3].name, "3");
        EXPECT_EQ(table.members[6].name, "tail");
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_EQ(table.members[k].data, g.data[k]);
            EXPECT_EQ(table.members[k].out, g.out[k]);
            EXPECT_EQ(table.members[k].member, static_cast<std::int64_t>(k + 1));
            if (k > 0) {
                EXPECT_EQ(table.members[k].header, g.data[k] - 10);
            }
        }
    }
}

TEST_F(GzipMemberTableTest, TablesThatDoNotDescribeTheFileAreRefused) {
    const Igzip good = igzip(pieces(5));
    const std::size_t table = 10 + 5;  // first slot
    const std::size_t slot = 16;
    const auto offsetField = [&](std::size_t k) { return table + k * slot + 8; };
    struct Case {
        const char* label;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"not a table: version 2", [](std::string& b) { b[12] = 2; }},
        {"not a table: no comment", [](std::string& b) { b[3] = 0; }},
        {"offset one byte off its member", [&](std::string& b) {
             const std::string f = field(std::to_string(good.data[2] + 1), 8);
             b.replace(offsetField(2), 8, f);
         }},
        {"offsets swapped", [&](std::string& b) {
             const std::string two = b.substr(offsetField(2), 8), three = b.substr(offsetField(3), 8);
             b.replace(offsetField(2), 8, three);
             b.replace(offsetField(3), 8, two);
         }},
        {"first member's data not after the comment", [&](std::string& b) {
             b.replace(offsetField(0), 8, field(std::to_string(good.data[0] - 1), 8));
         }},
        {"offset past the end of the file", [&](std::string& b) {
             b.replace(offsetField(6), 8, field(std::to_string(b.size()), 8));
         }},
        {"a length no member of its size has", [&](std::string& b) {
             const std::size_t isize = static_cast<std::size_t>(good.data[3] - 10 - 4);
             b.replace(isize, 4, std::string("\xFF\xFF\xFF\x7F", 4));
         }},
        {"a length of zero", [&](std::string& b) {
             b.replace(static_cast<std::size_t>(good.data[3] - 10 - 4), 4, std::string(4, '\0'));
         }},
        {"the comment ends inside the table", [&](std::string& b) { b[offsetField(3) + 2] = '\0'; }},
        {"file cut inside the comment", [&](std::string& b) { b.resize(offsetField(5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = good.bytes;
        c.damage(bytes);
        GzipMemberTable found;
        EXPECT_FALSE(readTable(bytes, found));
        EXPECT_TRUE(found.members.empty());
    }
}

// The first slot that does not parse ends the table: the members before it stand.
TEST_F(GzipMemberTableTest, TableEndsAtTheFirstSlotThatDoesNotParse) {
    std::string bytes = igzip(pieces(5)).bytes;
    bytes[10 + 5 + 4 * 16 + 8 + 7] = 'x';  // offset of the fifth slot
    GzipMemberTable table;
    ASSERT_TRUE(readTable(bytes, table));
    EXPECT_EQ(table.members.size(), 4u);
}

// A member whose compressed size could inflate to 4 GiB leaves its length ambiguous.
TEST_F(GzipMemberTableTest, MemberThatCouldReachFourGibIsRefused) {
    std::vector<Piece> p = pieces(2);
    std::string noise(4300000, '\0');
    std::uint32_t x = 1;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    p[1].text = noise;  // does not compress: more than 4 GiB / 1032 of deflate data
    GzipMemberTable table;
    EXPECT_FALSE(readTable(igzip(p).bytes, table));
}

TEST(TrailingNumber, DigitsAfterTheLastEqualsSign) {
    EXPECT_EQ(kavro::util::trailingNumber("controllerType=0 controllerNumber=1 scan=19"), 19);
    EXPECT_EQ(kavro::util::trailingNumber("index=0"), 0);
    EXPECT_EQ(kavro::util::trailingNumber("scan=1a"), -1);
    EXPECT_EQ(kavro::util::trailingNumber("scan="), -1);
    EXPECT_EQ(kavro::util::trailingNumber("spec1"), -1);
    EXPECT_EQ(kavro::util::trailingNumber("scan=1234567890123456789"), -1);
}

// A seek into a member inflates that member only, and still checks its trailer.
TEST_F(GzipMemberTableTest, SeekToAMemberInflatesThatMemberOnly) {
    IgzipOptions opt;
    opt.slots = 64;
    const Igzip g = igzip(pieces(40), opt);
    GzipIndex index;
    openWithStarts(g.bytes, index);
    const std::size_t last = g.out.size() - 2;
    const std::size_t length = static_cast<std::size_t>(g.out[last + 1] - g.out[last]);
    EXPECT_EQ(readAt(index, g.out[last] + 5, length - 5), g.content.substr(static_cast<std::size_t>(g.out[last]) + 5, length - 5));
    EXPECT_LE(index.inflatedBytes(), static_cast<std::int64_t>(length + 16));
    EXPECT_EQ(readAt(index, g.out[3], 100), g.content.substr(static_cast<std::size_t>(g.out[3]), 100));
    EXPECT_LE(index.inflatedBytes(), static_cast<std::int64_t>(length + 16 + 100));
    // Nothing read so far passed through every member: the end is found from the start.
    EXPECT_EQ(index.size(), -1);
    EXPECT_FALSE(index.complete());
    EXPECT_EQ(index.seek(std::numeric_limits<std::int64_t>::max(), scratch.data()), GzipIndex::kEnd);
    EXPECT_EQ(index.size(), static_cast<std::int64_t>(g.content.size()));
    EXPECT_TRUE(index.complete());
    EXPECT_FALSE(index.memberStartsFailed());
}

TEST_F(GzipMemberTableTest, DamagedMemberFailsWhenReadFromItsStartAndFromTheEndSeek) {
    const Igzip g = igzip(pieces(6));
    std::string bytes = g.bytes;
    bytes[static_cast<std::size_t>(g.data[3] - 10 - 8)] ^= 0x01;  // CRC-32 of member 3
    GzipIndex index;
    openWithStarts(bytes, index);
    // Member 4 on its own is sound.
    EXPECT_EQ(readAt(index, g.out[3], 50), g.content.substr(static_cast<std::size_t>(g.out[3]), 50));
    // Member 3, read from its start to its end, is not.
    const std::size_t length = static_cast<std::size_t>(g.out[3] - g.out[2]);
    readAt(index, g.out[2], length);
    EXPECT_EQ(index.status(), GzipIndex::kBadCrc);
    EXPECT_EQ(index.member(), 3);

    GzipIndex again;
    openWithStarts(bytes, again);
    EXPECT_EQ(readAt(again, g.out[5], 50), g.content.substr(static_cast<std::size_t>(g.out[5]), 50));
    EXPECT_EQ(again.seek(std::numeric_limits<std::int64_t>::max(), scratch.data()), GzipIndex::kBadCrc);
}

// A table that leaves a member out gives the later members offsets that are not theirs:
// decoding that meets them gives the starts up and reads what the file holds.
TEST_F(GzipMemberTableTest, StartsThatDoNotFitTheMembersAreGivenUp) {
    std::vector<Piece> p = pieces(6);
    const Igzip whole = igzip(p);
    // The same members, the table without the third piece's slot.
    std::vector<Piece> listed = p;
    listed.erase(listed.begin() + 3);
    IgzipOptions opt;
    Igzip shown = igzip(listed, opt);
    // Put the real members behind the shorter table's comment (same size: same offsets for
    // the listed ones up to the left-out member).
    std::string bytes = shown.bytes.substr(0, static_cast<std::size_t>(shown.data[0])) +
                        whole.bytes.substr(static_cast<std::size_t>(whole.data[0]));
    // Offsets of the listed members after the left-out one move with it.
    for (std::size_t k = 3; k < listed.size(); ++k) {
        const std::size_t f = 10 + 5 + k * 16 + 8;
        bytes.replace(f, 8, field(std::to_string(whole.data[k + 1]), 8));
    }
    for (int from : {0, 2}) {
        SCOPED_TRACE(from);
        GzipIndex index;
        openWithStarts(bytes, index);
        // From the start (own decoding) or from member 3's start, on through the member the
        // table leaves out: the content as the file holds it.
        const std::int64_t at = whole.out[static_cast<std::size_t>(from)];
        EXPECT_EQ(readAt(index, at, whole.content.size()), whole.content.substr(static_cast<std::size_t>(at)));
        EXPECT_TRUE(index.memberStartsFailed());
        EXPECT_EQ(readAt(index, whole.out[5], 40), whole.content.substr(static_cast<std::size_t>(whole.out[5]), 40));
    }
}

}  // namespace
