/*
 * Exercises GzipIndex, a gzip decoder that reads a file in order and can seek in its decoded
 * content. Each test writes fixture bytes into a scratch directory, opens the file, then reads or
 * seeks and checks status(), position(), size() and member(). open must report header faults and
 * refuse FIFOs and devices. Sequential reads must return the content, check every trailer and
 * record checkpoints about one MiB apart. Later seeks must start from those checkpoints, so that
 * each one inflates at most one spacing.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/gzip/gzip_index.hpp"

using kavro::testsupport::ScratchDir;
using kavro::util::GzipIndex;
using namespace kavro::testsupport::gzipfixtures;

namespace {

class GzipIndexTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Sized to GzipIndex::kMaxCall; every seek in these tests is given this buffer.
    std::vector<char> scratch = std::vector<char>(GzipIndex::kMaxCall);

    // Reads everything from the decoder's position in reads of `chunk` bytes.
    std::string readRest(GzipIndex& index, std::size_t chunk) {
        std::string all, buf(chunk, '\0');
        for (;;) {
            // Each call hands back at most `chunk` bytes, and the loop stops at the first short
            // read, whether the content ended or decoding failed; status() tells the two apart.
            std::size_t n = index.read(&buf[0], chunk);
            all.append(buf, 0, n);
            if (n < chunk) return all;
        }
    }
};

TEST_F(GzipIndexTest, OpenReportsWhatIsWrongWithTheHeader) {
    const std::string good = gzip("some content");
    std::string badMethod = good, reservedFlag = good, nameUnterminated = good.substr(0, 10);
    // Byte 2 is the compression method; gzip defines only 8, deflate.
    badMethod[2] = 7;
    // 0x20 is one of the reserved flag bits in byte 3.
    reservedFlag[3] = 0x20;
    // 0x08 is FNAME, set on a header cut to its 10 fixed bytes and followed by a name with no
    // terminating zero byte.
    nameUnterminated[3] = 0x08;
    nameUnterminated += "never ends";
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
    };
    const Case cases[] = {
        {"good", good, GzipIndex::kOk},
        {"method 7", badMethod, GzipIndex::kCorrupt},
        {"reserved flag", reservedFlag, GzipIndex::kCorrupt},
        {"header cut short", good.substr(0, 7), GzipIndex::kCorrupt},
        {"name without end", nameUnterminated, GzipIndex::kCorrupt},
        {"not gzip", "plain text", GzipIndex::kCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GzipIndex index;
        EXPECT_EQ(index.open(dir.write("h.gz", c.bytes).c_str()), c.expected);
        // A good open leaves the position at 0; a refused one leaves it at -1.
        EXPECT_EQ(index.position(), c.expected == GzipIndex::kOk ? 0 : -1);
    }
    GzipIndex missing;
    EXPECT_EQ(missing.open((dir.path() / "none.gz").c_str()), GzipIndex::kReadError);
    char buf[4];
    // After a failed open, read returns no bytes.
    EXPECT_EQ(missing.read(buf, 4), 0u);
    // Neither a FIFO (whose open would wait for a writer) nor a device is read.
    const kavro::testsupport::Fifo fifo(dir, "pipe.gz");
    // A FIFO and /dev/zero both exist, so the kReadError expected here comes from their file type
    // and not from a missing path.
    for (const std::string& path : {fifo.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        GzipIndex special;
        EXPECT_EQ(special.open(path.c_str()), GzipIndex::kReadError);
    }
}

TEST_F(GzipIndexTest, ReadAndSeekSayWhereTheContentEndsOrBreaks) {
    const std::string content = makeContent(700000, 3);
    const std::string whole = gzip(content);
    GzipIndex index;
    ASSERT_EQ(index.open(dir.write("a.gz", whole).c_str()), GzipIndex::kOk);
    // The size stays unknown (-1) until decoding has reached the end.
    EXPECT_EQ(index.size(), -1);
    EXPECT_TRUE(readRest(index, 100000) == content);
    EXPECT_EQ(index.status(), GzipIndex::kEnd);
    EXPECT_EQ(index.size(), static_cast<std::int64_t>(content.size()));
    // A seek past the end stops at the end: kEnd, with the position equal to the content size.
    EXPECT_EQ(index.seek(static_cast<std::int64_t>(content.size()) + 5, scratch.data()), GzipIndex::kEnd);
    EXPECT_EQ(index.position(), static_cast<std::int64_t>(content.size()));
    ASSERT_EQ(index.seek(1234, scratch.data()), GzipIndex::kOk);
    EXPECT_EQ(index.position(), 1234);
    EXPECT_EQ(readRest(index, 4096), content.substr(1234));

    // A second member whose deflate data is bad from its first byte (block type 3): the
    // read stops there with kCorrupt, the size is what decoded, and a seek back restores
    // the start.
    std::string second = gzip("more");
    // The default header has no optional fields, so byte 10 is the first deflate byte; 0x07 read
    // least significant bit first gives BFINAL 1 and block type 3, which deflate reserves.
    second[10] = 0x07;
    GzipIndex bad;
    ASSERT_EQ(bad.open(dir.write("b.gz", whole + second).c_str()), GzipIndex::kOk);
    EXPECT_TRUE(readRest(bad, 65536) == content);
    EXPECT_EQ(bad.status(), GzipIndex::kCorrupt);
    // After the failure the position is -1 and reads return nothing, but the size keeps what
    // decoded cleanly.
    EXPECT_EQ(bad.position(), -1);
    char c;
    EXPECT_EQ(bad.read(&c, 1), 0u);
    EXPECT_EQ(bad.size(), static_cast<std::int64_t>(content.size()));
    ASSERT_EQ(bad.seek(10, scratch.data()), GzipIndex::kOk);
    EXPECT_EQ(readRest(bad, 10).substr(0, 10), content.substr(10, 10));

    // The fault lies in the second member, after the first one's content.
    EXPECT_EQ(bad.member(), 2);
}

// Each member's trailer is checked in the read that produces the member's last bytes;
// the failure names the member it lies in.
TEST_F(GzipIndexTest, TrailersAreCheckedAndCutMembersFail) {
    const std::string first = makeContent(300000, 41), second = makeContent(100000, 42);
    const std::string a = gzip(first), b = gzip(second);
    std::string badLength = a;
    // The last trailer byte is the high byte of ISIZE; flipping its low bit adds 2^24 to the
    // length while the CRC still matches.
    badLength[badLength.size() - 1] ^= 0x01;
    struct Case {
        const char* name;
        std::string file;
        int expected;
        std::int64_t member;
    };
    const Case cases[] = {
        {"two good members", a + b, GzipIndex::kEnd, 2},
        {"changed digit, CRC left", gzipWithChangedDigit(first, 1000) + b, GzipIndex::kBadCrc, 1},
        {"second member's changed digit", a + gzipWithChangedDigit(second, 99000), GzipIndex::kBadCrc, 2},
        {"length changed", badLength + b, GzipIndex::kBadLength, 1},
        {"cut in the deflate data", a.substr(0, a.size() / 2), GzipIndex::kTruncated, 1},
        {"cut in the trailer", a.substr(0, a.size() - 3), GzipIndex::kTruncated, 1},
        {"no trailer", a.substr(0, a.size() - 8), GzipIndex::kTruncated, 1},
        {"second member cut in its header", a + b.substr(0, 4), GzipIndex::kTruncated, 2},
        {"second member cut in its data", a + b.substr(0, b.size() / 2), GzipIndex::kTruncated, 2},
        {"garbage after the last member", a + b + "\x1F not a member", GzipIndex::kEnd, 2},
        // Magic bytes, then a method or flags no member has: a damaged header, not garbage.
        {"second member's header with another method", a + b.substr(0, 2) + '\x07' + b.substr(3), GzipIndex::kCorrupt, 2},
        {"second member's header with reserved flags", a + b.substr(0, 3) + '\x20' + b.substr(4), GzipIndex::kCorrupt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GzipIndex index;
        ASSERT_EQ(index.open(dir.write("t.gz", c.file).c_str()), GzipIndex::kOk);
        readRest(index, 65536);
        EXPECT_EQ(index.status(), c.expected);
        EXPECT_EQ(index.member(), c.member);
        // Only a clean end gives a position, the total of both contents; every failure leaves -1.
        EXPECT_EQ(index.position(), c.expected == GzipIndex::kEnd ? std::int64_t(first.size() + second.size()) : -1);
        // A seek to the end passes the same trailers.
        GzipIndex again;
        ASSERT_EQ(again.open(dir.write("t.gz", c.file).c_str()), GzipIndex::kOk);
        // 2^40 lies far past any content here, so the seek decodes through every member and must
        // stop with the same status as the read.
        EXPECT_EQ(again.seek(1LL << 40, scratch.data()), c.expected);
    }

    // The failure comes with the read that produces the member's last bytes, not later,
    // after stored blocks and after coded ones.
    for (const Case& c : {cases[1], cases[3]}) {
        SCOPED_TRACE(c.name);
        GzipIndex index;
        ASSERT_EQ(index.open(dir.write("t.gz", c.file).c_str()), GzipIndex::kOk);
        std::string all(first.size(), '\0');
        // Asking for exactly the first member's content must already bring its trailer check.
        EXPECT_EQ(index.read(&all[0], all.size()), first.size());
        EXPECT_EQ(index.status(), c.expected);
    }
}

TEST_F(GzipIndexTest, EverySeekInflatesAtMostOneCheckpointSpacing) {
    // zlib's blocks, one block of 5 MiB (no block boundary to stop at), and members of
    // 64 KiB as block-gzip writers make them.
    const OneBlockGzip oneBlock = oneBlockGzip(static_cast<std::size_t>(5 * kMiB));
    // The extra 4321 bytes leave the last 64 KiB member short.
    const std::string content = makeContent(static_cast<std::size_t>(4 * kMiB + 4321), 8);
    std::string members;
    for (std::size_t at = 0; at < content.size(); at += 65536) members += gzip(content.substr(at, 65536));
    struct Case {
        const char* name;
        std::string content;
        std::string file;
    };
    const Case cases[] = {
        {"zlib", content, gzip(content)},
        {"one block", oneBlock.content, oneBlock.file},
        {"64 KiB members", content, members},
    };
    const std::int64_t maxCall = static_cast<std::int64_t>(GzipIndex::kMaxCall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t size = static_cast<std::int64_t>(c.content.size());
        GzipIndex index;
        ASSERT_EQ(index.open(dir.write("s.gz", c.file).c_str()), GzipIndex::kOk);

        // The sequential read records the checkpoints, without a pass of its own.
        ASSERT_TRUE(readRest(index, 16384) == c.content);
        // The read alone decoded each byte exactly once, so the checkpoints cost no extra pass.
        EXPECT_EQ(index.inflatedBytes(), size);
        const std::vector<std::int64_t> cps = index.checkpointOffsets();
        // Checkpoint spacing is at least a MiB, but a read of 16384 bytes may carry one past the
        // mark, hence the upper bound at 425.
        ASSERT_GE(cps.size(), static_cast<std::size_t>(size / kMiB));
        EXPECT_EQ(cps[0], 0);
        EXPECT_GT(cps.back(), size - kMiB - 16384);
        for (std::size_t i = 1; i < cps.size(); ++i) {
            EXPECT_GE(cps[i] - cps[i - 1], kMiB);
            EXPECT_LE(cps[i] - cps[i - 1], kMiB + 16384);
        }

        std::vector<std::int64_t> targets = {size - 1, 0, 3 * kMiB + 99, kMiB - 1, size / 2, 17};
        // Each checkpoint adds three targets: the checkpoint itself, the byte before it and
        // kMaxCall bytes after it. Targets out of range are skipped at 431; for example, 0 - 1
        // gives -1 for the checkpoint at 0.
        for (std::int64_t cp : cps) targets.insert(targets.end(), {cp + maxCall, cp, cp - 1});
        for (std::int64_t target : targets) {
            if (target < 0 || target >= size) continue;
            SCOPED_TRACE(target);
            const std::int64_t before = index.inflatedBytes();
            ASSERT_EQ(index.seek(target, scratch.data()), GzipIndex::kOk);
            // Counted from `before`, so only this seek's inflation is measured.
            EXPECT_LE(index.inflatedBytes() - before, kMiB + 16384);
            std::string got(1000, '\0');
            got.resize(index.read(&got[0], got.size()));
            ASSERT_EQ(got, c.content.substr(static_cast<std::size_t>(target), 1000));
        }
    }
}

TEST_F(GzipIndexTest, ASeekAheadOfTheLastCheckpointRecordsTheWayThere) {
    const OneBlockGzip g = oneBlockGzip(static_cast<std::size_t>(3 * kMiB + 500));
    GzipIndex index;
    ASSERT_EQ(index.open(dir.write("o.gz", g.file).c_str()), GzipIndex::kOk);
    // From a fresh open, nothing is recorded yet, so this seek inflates from the start and must
    // leave checkpoints on the way; three or more are expected, at about 0, 1 and 2 MiB.
    ASSERT_EQ(index.seek(3 * kMiB, scratch.data()), GzipIndex::kOk);
    EXPECT_GE(index.checkpointOffsets().size(), 3u);
    const std::int64_t before = index.inflatedBytes();
    ASSERT_EQ(index.seek(2 * kMiB + 10, scratch.data()), GzipIndex::kOk);
    // The seek back starts from a checkpoint recorded by the seek above, so it inflates at most
    // one MiB.
    EXPECT_LE(index.inflatedBytes() - before, kMiB);
    char buf[64];
    ASSERT_EQ(index.read(buf, 64), 64u);
    EXPECT_EQ(std::string(buf, 64), g.content.substr(static_cast<std::size_t>(2 * kMiB + 10), 64));
    // Reaching the end by seeking also makes the size known.
    EXPECT_EQ(index.seek(1LL << 40, scratch.data()), GzipIndex::kEnd);
    EXPECT_EQ(index.size(), static_cast<std::int64_t>(g.content.size()));
}

}  // namespace
