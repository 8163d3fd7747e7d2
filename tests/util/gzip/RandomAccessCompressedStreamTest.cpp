/*
 * Tests for random_access_compressed_ifstream and its streambuf, checking that gzip files decode
 * to the same bytes as the plain file or as zlib's own decoder, read straight through and after
 * seeks to block, checkpoint and pseudo-random offsets. The helpers read a stream to its end,
 * reach the streambuf behind a stream, list offsets worth seeking to and decode a file with zlib.
 * Several tests read the streambuf's counters (checkpoint offsets, inflated and checkpoint bytes)
 * to check that the index is built by one pass and that rewinds and short seeks cost no extra
 * inflation. The error tests check exact messages that name the member and the file, and that
 * every later read or seek raises the same message.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/gzip/random_access_compressed_ifstream.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using kavro::util::random_access_compressed_ifstream;
using kavro::util::random_access_compressed_streambuf;
using kavro::testsupport::messageOf;
using kavro::testsupport::ScratchDir;
using namespace kavro::testsupport::gzipfixtures;
namespace fs = std::filesystem;

namespace {

// Reads `chunk` bytes at a time until a read yields nothing, so a last short chunk is kept; the
// stream is left with eof and fail set, and callers clear() it before seeking again.
std::string readAll(std::istream& in, std::size_t chunk = 7777) {
    std::string all, buf(chunk, '\0');
    // read() returns false on a short read, but gcount() still holds the bytes it got, so the loop
    // ends only when a read returns zero bytes.
    while (in.read(&buf[0], static_cast<std::streamsize>(chunk)) || in.gcount() > 0)
        all.append(buf, 0, static_cast<std::size_t>(in.gcount()));
    return all;
}

// Null when the stream's buffer is of another type; only one test checks for that before using the
// result.
random_access_compressed_streambuf* gzipBuffer(std::istream& in) {
    return dynamic_cast<random_access_compressed_streambuf*>(in.rdbuf());
}

// Offsets worth seeking to in content of `size` bytes: ends, 16 KiB and mebibyte
// boundaries from both sides, and a spread of odd ones.
std::vector<std::int64_t> interestingOffsets(std::int64_t size) {
    // Start of the content and both sides of the 16384 and 262144 byte boundaries.
    std::vector<std::int64_t> offsets = {0, 1, 16383, 16384, 16385, 262143, 262144, 262145};
    // For each whole MiB below `size`, offsets from 32769 before to 32768 after it; with 3 MiB +
    // 123457 bytes that is m = 1, 2 and 3 MiB, 15 offsets.
    for (std::int64_t m = kMiB; m < size; m += kMiB)
        for (std::int64_t d : {-32769, -1, 0, 1, 32768}) offsets.push_back(m + d);
    // A fixed-seed linear congruential generator, so every run seeks to the same 24 offsets, each
    // in [0, size).
    std::uint32_t x = 7;
    for (int i = 0; i < 24; ++i) {
        x = x * 1664525u + 1013904223u;
        offsets.push_back(static_cast<std::int64_t>(x % static_cast<std::uint32_t>(size)));
    }
    offsets.push_back(size - 1);
    // An offset equal to the size is valid and reads nothing.
    offsets.push_back(size);
    return offsets;
}

// zlib's own gzip decoding of a whole file, for comparison.
std::string gunzipFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    z_stream z{};
    // 31 is 15 window bits plus 16, which asks zlib for gzip decoding of the wrapper and trailer.
    inflateInit2(&z, 31);
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char buf[65536];
    int ret = Z_OK;
    // Output is appended after every inflate call; the loop stops at the end of the first gzip
    // member or on any error, so later members are not part of the result.
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    // Running out of input before the stream end leaves Z_BUF_ERROR and raises here.
    if (ret != Z_STREAM_END) throw std::runtime_error("zlib could not decode " + file);
    return out;
}

// Files made by other programs, compared against zlib's decoding, then read at offsets in no
// sorted order so that backward seeks follow forward ones.
TEST(CompressedStreamRealFiles, GzipFilesWrittenByOtherProgramsMatchZlib) {
    for (const char* name : {"MzMLFile_6_uncompressed.mzML.gz", "btdx/compounds.xml.gz"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(KAVRO_TESTDATA_DIR) + "/" + name;
        const std::string expected = gunzipFile(file);
        random_access_compressed_ifstream in(file);
        EXPECT_EQ(in.compressionType(), random_access_compressed_ifstream::CompressionType_GZIP);
        EXPECT_EQ(readAll(in, 1000), expected);
        const std::int64_t size = static_cast<std::int64_t>(expected.size());
        for (std::int64_t offset : {size / 2, std::int64_t(0), size - 7, size / 3}) {
            EXPECT_EQ(readAt(in, offset, 300), expected.substr(static_cast<std::size_t>(offset), 300));
        }
        // readAll left failbit set, and seekg does nothing while it is set.
        in.clear();
        in.seekg(0, std::ios_base::end);
        EXPECT_EQ(in.tellg(), size);
    }
}

// Each test writes its files into a fresh scratch directory; dir.write returns the path it wrote.
class CompressedStreamTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(CompressedStreamTest, GzipReadsLikePlainSequentiallyAndAfterSeeks) {
    // Deflate streams of different shapes: block sizes, fixed and stored blocks, and
    // flushes that put block boundaries in the middle of input bytes.
    struct Case {
        const char* name;
        GzipOptions options;
    };
    const Case cases[] = {
        {"default", {}},
        {"fastest", {1}},
        {"best", {9}},
        {"stored", {0}},
        {"huffman only", {6, Z_HUFFMAN_ONLY}},
        {"fixed codes", {6, Z_FIXED}},
        {"run length", {6, Z_RLE}},
        {"small blocks", {6, Z_DEFAULT_STRATEGY, 1}},
        {"partial flushes", {6, Z_DEFAULT_STRATEGY, 8, Z_PARTIAL_FLUSH, 40000}},
        {"sync flushes", {6, Z_DEFAULT_STRATEGY, 8, Z_SYNC_FLUSH, 70001}},
        {"full flushes", {6, Z_DEFAULT_STRATEGY, 8, Z_FULL_FLUSH, 300000}},
    };
    // A size that is no whole number of MiB, so the last stretch after a checkpoint is a partial
    // one.
    const std::string content = makeContent(static_cast<std::size_t>(3 * kMiB + 123457));
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    const std::string plainFile = dir.write("plain.txt", content);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gzFile = dir.write("data.gz", gzip(content, c.options));
        // The plain file read through the same class is the reference and must be detected as
        // uncompressed.
        random_access_compressed_ifstream plain(plainFile), gz(gzFile);
        ASSERT_TRUE(plain && gz);
        EXPECT_EQ(plain.compressionType(), random_access_compressed_ifstream::CompressionType_None);
        EXPECT_EQ(gz.compressionType(), random_access_compressed_ifstream::CompressionType_GZIP);

        // EXPECT_TRUE on the comparison rather than EXPECT_EQ, so that a failure does not print
        // both multi-MiB strings.
        EXPECT_TRUE(readAll(gz) == content);
        gz.clear();
        gz.seekg(0, std::ios_base::end);  // builds the index
        std::vector<std::int64_t> offsets = interestingOffsets(size);
        // Each checkpoint and a byte on either side, where a pass started from that checkpoint
        // meets data decoded by an earlier one.
        for (std::int64_t cp : gzipBuffer(gz)->checkpointOffsets())
            offsets.insert(offsets.end(), {cp - 1, cp, cp + 1});
        for (std::int64_t offset : offsets) {
            // The byte before a checkpoint at 0 is -1 and is skipped.
            if (offset < 0) continue;
            SCOPED_TRACE(offset);
            // substr stops at the end, so near the end fewer than 5000 bytes are expected, and
            // none at offset == size.
            std::string expected = content.substr(static_cast<std::size_t>(offset), 5000);
            ASSERT_EQ(readAt(plain, offset, 5000), expected);
            ASSERT_EQ(readAt(gz, offset, 5000), expected);
            // A short read at the end sets failbit, and tellg returns -1 while it is set.
            gz.clear();
            EXPECT_EQ(gz.tellg(), offset + static_cast<std::int64_t>(expected.size()));
        }
        // One read much larger than any buffer, starting and ending mid-stream.
        EXPECT_TRUE(readAt(gz, 777777, 1500000) == content.substr(777777, 1500000));

        // A checkpoint at the start and then one about every MiB.
        std::vector<std::int64_t> cps = gzipBuffer(gz)->checkpointOffsets();
        // With more than 3 MiB of content there are checkpoints at 0 and about every MiB after, so
        // at least three.
        ASSERT_GE(cps.size(), 3u);
        EXPECT_EQ(cps[0], 0);
        for (std::size_t i = 1; i < cps.size(); ++i) {
            EXPECT_GE(cps[i] - cps[i - 1], kMiB);
            EXPECT_LT(cps[i] - cps[i - 1], kMiB + kMiB / 2);
        }
    }
}

// The same seek steps run on the plain file and on its gzip, which must agree.
TEST_F(CompressedStreamTest, RelativeSeeksAndSeeksFromTheEnd) {
    const std::string content = makeContent(static_cast<std::size_t>(kMiB + 5000), 3);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    for (const std::string& file : {dir.write("p", content), dir.write("g.gz", gzip(content))}) {
        SCOPED_TRACE(file);
        random_access_compressed_ifstream in(file);
        char buf[100];

        in.seekg(0, std::ios_base::end);
        EXPECT_EQ(in.tellg(), size);
        // At the end a read fails and yields no bytes, setting eof and fail, which the next line
        // clears.
        EXPECT_FALSE(in.read(buf, 1));
        EXPECT_EQ(in.gcount(), 0);
        in.clear();

        struct Step {
            std::int64_t off;
            std::ios_base::seekdir dir;
            std::int64_t expected;
        };
        // Traced: end - 10 reads 10 bytes to the size; cur - kMiB lands at size - kMiB; reading
        // 100 moves to size - kMiB + 100, and cur + 500 gives size - kMiB + 600.
        const Step steps[] = {
            {-10, std::ios_base::end, size - 10},
            {-kMiB, std::ios_base::cur, size - kMiB},  // the read before got the last 10 bytes
            {500, std::ios_base::cur, size - kMiB + 600},
            {-size, std::ios_base::end, 0},
            {kMiB + 1, std::ios_base::beg, kMiB + 1},
        };
        for (const Step& s : steps) {
            // The first step's read came short and set failbit, which would make every later seek
            // fail.
            in.clear();
            in.seekg(s.off, s.dir);
            ASSERT_EQ(in.tellg(), s.expected);
            in.read(buf, 100);
            std::string expected = content.substr(static_cast<std::size_t>(s.expected), 100);
            EXPECT_EQ(std::string(buf, static_cast<std::size_t>(in.gcount())), expected);
        }

        // Beyond the end: accepted, reading there ends at once.
        in.clear();
        // A position past the end is kept as given rather than clamped.
        in.seekg(size + 1000);
        EXPECT_EQ(in.tellg(), size + 1000);
        EXPECT_FALSE(in.read(buf, 10));
        EXPECT_EQ(in.gcount(), 0);
        // Before the start: refused.
        in.clear();
        // A negative absolute position is refused by setting failbit.
        in.seekg(-1, std::ios_base::beg);
        EXPECT_TRUE(in.fail());
    }
}

TEST_F(CompressedStreamTest, TellgAfterReadingCountsDecompressedBytes) {
    const std::string content = makeContent(600000, 5);
    const std::string file = dir.write("t.gz", gzip(content));
    // Read lengths around the 16384 byte boundary, three times it (49152) and the whole 600000
    // bytes.
    for (std::int64_t n : {0, 1, 16383, 16384, 16385, 49152, 300001, 600000}) {
        SCOPED_TRACE(n);
        random_access_compressed_ifstream in(file);
        std::string buf(static_cast<std::size_t>(n), '\0');
        in.read(&buf[0], n);
        EXPECT_EQ(in.tellg(), n);
        EXPECT_EQ(buf, content.substr(0, static_cast<std::size_t>(n)));
        // Less than 1 MiB of reading records only the checkpoint at 0.
        EXPECT_EQ(gzipBuffer(in)->checkpointOffsets(), std::vector<std::int64_t>{0});
    }

    // Line-by-line reading keeps the position exact too.
    random_access_compressed_ifstream in(file);
    std::string line;
    std::int64_t expected = 0;
    for (int i = 0; i < 5000 && std::getline(in, line); ++i) {
        // getline drops the newline it consumed, so each line advances the position by its size
        // plus one.
        expected += static_cast<std::int64_t>(line.size()) + 1;
        ASSERT_EQ(in.tellg(), expected);
    }
}

TEST_F(CompressedStreamTest, RewindsShortSeeksAndTheSizeInflateNothingTwice) {
    const std::string content = makeContent(static_cast<std::size_t>(2 * kMiB), 9);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    // 2 MiB of content, so one full pass records checkpoints at 0 and about 1 MiB.
    random_access_compressed_ifstream in(dir.write("r.gz", gzip(content)));
    random_access_compressed_streambuf* buf = gzipBuffer(in);
    ASSERT_NE(buf, nullptr);

    std::string head(512, '\0');
    in.read(&head[0], 512);  // a reader sniffing the start
    in.seekg(0);
    EXPECT_TRUE(readAll(in, 65536) == content);
    // The rewind to 0 was served from the bytes already decoded: the first 512 are not inflated
    // again, so the count equals the size.
    EXPECT_EQ(buf->inflatedBytes(), size);
    // The reading recorded the checkpoints and found the end: the size is free.
    EXPECT_EQ(buf->checkpointOffsets().size(), 2u);
    // At least 32768 bytes, the size of one deflate window, are kept for the checkpoints.
    EXPECT_GE(buf->checkpointBytes(), 32768u);
    in.clear();
    in.seekg(0, std::ios_base::end);
    EXPECT_EQ(in.tellg(), size);
    // The pass that read everything also found the end, so seeking there inflates nothing.
    EXPECT_EQ(buf->inflatedBytes(), size);

    in.seekg(0);
    std::string part(100000, '\0');
    in.read(&part[0], 100000);
    EXPECT_EQ(part, content.substr(0, 100000));
    const std::int64_t afterRewind = buf->inflatedBytes();
    // The start is no longer in memory, so these 100000 bytes are inflated again from the
    // checkpoint at 0, and exactly that many.
    EXPECT_EQ(afterRewind, size + 100000);

    // Moving inside the data just decoded, or asking where we are, is free.
    in.seekg(0);
    in.read(&part[0], 1000);
    EXPECT_EQ(part.substr(0, 1000), content.substr(0, 1000));
    std::int64_t here = in.tellg();
    // A step back of 500 bytes inside what was just decoded reads content 500 to 999 without
    // inflating.
    in.seekg(here - 500);
    in.read(&part[0], 500);
    in.seekg(here);
    EXPECT_EQ(part.substr(0, 500), content.substr(500, 500));
    EXPECT_EQ(in.tellg(), here);
    // A short way forward goes on from the decoder instead of a checkpoint behind it.
    EXPECT_EQ(readAt(in, 300000, 10), content.substr(300000, 10));
    // At most 300000 more bytes plus one 16384-byte buffer beyond the count after the rewind.
    EXPECT_LE(buf->inflatedBytes(), afterRewind + 300000 + 16384);
}

TEST_F(CompressedStreamTest, OptionalHeaderFieldsAreSkipped) {
    const std::string content = makeContent(200000, 11);
    std::string full = gzip(content, GzipOptions{6, Z_DEFAULT_STRATEGY, 8, Z_NO_FLUSH, 0, true});
    // Byte 3 of a gzip header holds the flags.
    ASSERT_EQ(full[3] & 0x1E, 0x1E);  // FHCRC, FEXTRA, FNAME, FCOMMENT

    // By hand: an extra field of 65535 bytes and a long name, so that the header
    // crosses reads of the compressed file.
    std::string raw = gzip(content);
    // The fixed 10-byte header, with the flags set to extra field and name.
    std::string big = raw.substr(0, 10);
    big[3] = 0x0C;  // FEXTRA | FNAME
    // XLEN 0xFFFF little-endian, so 65535 extra bytes follow, then a 70000-byte name and its NUL,
    // then the deflate data and trailer of `raw`.
    big += "\xFF\xFF";
    big += std::string(65535, 'e');
    big += std::string(70000, 'n') + '\0';
    big += raw.substr(10);

    for (const std::string& bytes : {full, big}) {
        random_access_compressed_ifstream in(dir.write("h.gz", bytes));
        EXPECT_TRUE(readAll(in) == content);
        EXPECT_EQ(readAt(in, 123456, 100), content.substr(123456, 100));
    }
}

// A gzip magic number with a header that does not parse: detected as gzip but not opened, so the
// stream stays good, tellg is -1, seeks fail and reads yield nothing.
TEST_F(CompressedStreamTest, BadHeaderReadsNothingAndSeeksFail) {
    const std::string good = gzip("some content");
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badMethod = good, reservedFlag = good, nameUnterminated = good.substr(0, 10);
    // Byte 2 is the compression method and only 8 is deflate.
    badMethod[2] = 7;
    reservedFlag[3] = 0x20;
    // The name flag is set, but the name runs to the end of the file with no NUL and no deflate
    // data after it.
    nameUnterminated[3] = 0x08;
    nameUnterminated += "never ends";
    const Case cases[] = {
        {"method 7", badMethod},
        {"reserved flag", reservedFlag},
        {"magic only", std::string("\x1F\x8B", 2)},
        {"header cut short", good.substr(0, 7)},
        {"name without end", nameUnterminated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        random_access_compressed_ifstream in(dir.write("bad.gz", c.bytes));
        EXPECT_EQ(in.compressionType(), random_access_compressed_ifstream::CompressionType_GZIP);
        EXPECT_TRUE(in.good());
        EXPECT_FALSE(gzipBuffer(in)->is_open());
        EXPECT_EQ(in.tellg(), -1);
        in.clear();
        in.seekg(5);
        EXPECT_TRUE(in.fail());
        in.clear();
        EXPECT_EQ(readAll(in), "");
        EXPECT_TRUE(in.eof());
    }
}

TEST_F(CompressedStreamTest, ShortAndNonGzipFilesReadAsPlainBytes) {
    // compress() writes the zlib format, whose header is not the gzip magic number.
    const std::string zlibWrapped = [] {
        std::string src = "zlib, not gzip";
        std::vector<unsigned char> out(compressBound(static_cast<uLong>(src.size())));
        uLongf len = static_cast<uLongf>(out.size());
        compress(out.data(), &len, reinterpret_cast<const Bytef*>(src.data()), static_cast<uLong>(src.size()));
        return std::string(reinterpret_cast<char*>(out.data()), len);
    }();
    // Empty, a lone first magic byte, one text byte and zlib data are each read back byte for
    // byte.
    for (const std::string& bytes : {std::string(), std::string("\x1F"), std::string("x"), zlibWrapped}) {
        SCOPED_TRACE(bytes.size());
        random_access_compressed_ifstream in(dir.write("short", bytes));
        ASSERT_TRUE(in.good());
        EXPECT_EQ(in.compressionType(), random_access_compressed_ifstream::CompressionType_None);
        EXPECT_EQ(readAll(in), bytes);
        in.clear();
        in.seekg(0, std::ios_base::end);
        EXPECT_EQ(in.tellg(), static_cast<std::int64_t>(bytes.size()));
    }

    // A missing file fails at construction, unlike a bad gzip header, which leaves the stream
    // good.
    random_access_compressed_ifstream missing((fs::path(KAVRO_BINARY_DIR) / "no-such-file.gz").string());
    EXPECT_TRUE(missing.fail());
    const kavro::testsupport::Fifo fifo(dir, "pipe");
    // /dev/zero and /dev/null are character devices; all three paths are refused.
    for (const std::string& path : {fifo.path(), std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        random_access_compressed_ifstream special(path);
        EXPECT_TRUE(special.fail());
    }
}

TEST_F(CompressedStreamTest, EveryMemberIsReadAndWhatFollowsTheLastIsIgnored) {
    // Parts gzipped one by one and concatenated, as split + gzip or a block-gzip writer
    // make them: one of more than a checkpoint spacing, an empty one, one with every
    // optional header field. (A tail that begins with the magic number is a member
    // header, damaged when it does not parse: see DamagedOrCutDataRaiseWithTheMemberAndFile.)
    const std::string content = makeContent(static_cast<std::size_t>(2 * kMiB + 77777), 13);
    // Members cover [0, 300000), an empty one, [300000, 1700001) of more than a MiB, [1700001,
    // 1800000) with the full header (i == 3), and the rest.
    const std::size_t cuts[] = {0, 300000, 300000, 1700001, 1800000, content.size()};
    std::string members;
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        GzipOptions options;
        options.fullHeader = i == 3;
        members += gzip(content.substr(cuts[i], cuts[i + 1] - cuts[i]), options);
    }
    struct Case {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"zeros", std::string(1000, '\0')},
        {"text", "trailing garbage"},
        {"half a magic number", "\x1F"},
    };
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("m.gz", members + c.tail);
        random_access_compressed_ifstream in(file);
        EXPECT_TRUE(readAll(in) == content);
        EXPECT_FALSE(in.bad());
        in.clear();
        in.seekg(0, std::ios_base::end);
        EXPECT_EQ(in.tellg(), size);
        for (std::size_t cut : cuts)
            for (std::int64_t at : {std::int64_t(cut) - 1, std::int64_t(cut), std::int64_t(cut) + 1}) {
                // For the cut at 0 the offset -1 and for the last cut size + 1 are skipped.
                if (at < 0 || at > size) continue;
                SCOPED_TRACE(at);
                ASSERT_EQ(readAt(in, at, 3000), content.substr(static_cast<std::size_t>(at), 3000));
            }
        // Seeks in a fresh stream: the checkpoints are recorded across the members.
        random_access_compressed_ifstream fresh(file);
        // Straight to the end of a fresh stream, then back into the fourth member at 1750000.
        EXPECT_EQ(readAt(fresh, size - 10, 100), content.substr(content.size() - 10));
        EXPECT_EQ(readAt(fresh, 1750000, 10), content.substr(1750000, 10));
        EXPECT_GE(gzipBuffer(fresh)->checkpointOffsets().size(), 2u);
    }
}

// Data that inflate into something else than was written, or that end inside a member,
// raise with the member and the file; from then on every read and seek raises the same.
TEST_F(CompressedStreamTest, DamagedOrCutDataRaiseWithTheMemberAndFile) {
    // Two members: 1.5 MiB, so more than one checkpoint spacing, then 90000 bytes.
    const std::string first = makeContent(static_cast<std::size_t>(kMiB * 3 / 2), 51), second = makeContent(90000, 52);
    const std::string a = gzip(first), b = gzip(second);
    std::string badLength = b, invalid = b;
    // The last four bytes are the length modulo 2^32, little-endian; flipping 0x10 in its third
    // byte changes it by 0x100000, 1048576, while the CRC still matches.
    badLength[badLength.size() - 2] ^= 0x10;
    // 0x07 sets the final-block bit and both block-type bits.
    invalid[10] = 0x07;  // block type 3 does not exist
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    };
    // Members are counted from 1.
    const std::string crc = "gzip data are damaged (CRC mismatch, member ";
    const std::string early = "gzip data end early (member ";
    const Case cases[] = {
        {"changed digit", gzipWithChangedDigit(first, 700000) + b, crc + "1)"},
        {"changed digit in the second member", a + gzipWithChangedDigit(second, 10), crc + "2)"},
        {"length changed", a + badLength, "gzip data are damaged (length mismatch, member 2)"},
        {"invalid deflate data", a + invalid, "gzip data are damaged (invalid deflate data, member 2)"},
        {"cut 200 bytes in", a.substr(0, 200), early + "1)"},
        {"cut in the middle", a.substr(0, a.size() / 2), early + "1)"},
        {"cut in the trailer", a.substr(0, a.size() - 4), early + "1)"},
        {"second member cut in its header", a + b.substr(0, 7), early + "2)"},
        {"second member cut in its data", a + b.substr(0, b.size() - 100), early + "2)"},
        {"second member's header with a bad method", a + std::string("\x1F\x8B\x07\x00\x00\x00\x00\x00\x00\x03zz", 12),
         "gzip data are damaged (invalid deflate data, member 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("bad.gz", c.file);
        // Messages carry the class name in brackets, the reason with the member, and the path.
        const std::string expected = "[random_access_compressed_streambuf] " + c.message + ": " + file;

        random_access_compressed_ifstream in(file);
        std::string got;
        EXPECT_EQ(messageOf([&] { got = readAll(in, 65536); }), expected);
        EXPECT_TRUE(in.bad());
        in.clear();
        // Once raised, the error stays: seeks and single reads raise the same message.
        EXPECT_EQ(messageOf([&] { in.seekg(0); }), expected);
        in.clear();
        EXPECT_EQ(messageOf([&] { in.get(); }), expected);

        // The size is found by the same pass, which fails the same way.
        random_access_compressed_ifstream sized(file);
        // Finding the size on a fresh stream runs the same decoding pass and raises the same way.
        EXPECT_EQ(messageOf([&] { sized.seekg(0, std::ios_base::end); }), expected);
    }
}

// A checkpoint carries the member's running CRC: passes that start from one in the
// middle of a member still check its trailer right, after any seeks.
TEST_F(CompressedStreamTest, SeeksThroughCheckpointsKeepTheCheckRight) {
    const std::string content = makeContent(static_cast<std::size_t>(3 * kMiB + 4444), 53);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    struct Case {
        const char* name;
        std::string file;
        bool damaged;
    };
    const Case cases[] = {
        {"good", gzip(content), false},
        {"changed before the checkpoint the pass starts from", gzipWithChangedDigit(content, 5000), true},
        {"changed after it", gzipWithChangedDigit(content, static_cast<std::size_t>(3 * kMiB)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("s.gz", c.file);
        random_access_compressed_ifstream in(file);
        // Up to 2.5 MiB, recording checkpoints, then back and forth across them.
        EXPECT_EQ(readAt(in, 0, static_cast<std::size_t>(kMiB * 5 / 2)).size(), static_cast<std::size_t>(kMiB * 5 / 2));
        ASSERT_GE(gzipBuffer(in)->checkpointOffsets().size(), 3u);
        EXPECT_EQ(readAt(in, kMiB / 2, 100), content.substr(static_cast<std::size_t>(kMiB / 2), 100));
        // Reading 100 bytes from 2 MiB + 7 leaves the position at 2 MiB + 107, where the rest is
        // read from.
        EXPECT_EQ(readAt(in, 2 * kMiB + 7, 100), content.substr(static_cast<std::size_t>(2 * kMiB + 7), 100));
        // The rest, from the checkpoint at 2 MiB to the trailer.
        std::string rest;
        // The good file must raise nothing; the changed ones raise when the pass reaches the
        // trailer.
        const std::string message = messageOf([&] { rest = readAll(in); });
        if (c.damaged) {
            EXPECT_EQ(message, "[random_access_compressed_streambuf] gzip data are damaged (CRC mismatch, member 1): " + file);
        } else {
            EXPECT_EQ(message, "(no exception)");
            EXPECT_TRUE(rest == content.substr(static_cast<std::size_t>(2 * kMiB + 107)));
            in.clear();
            in.seekg(0, std::ios_base::end);
            EXPECT_EQ(in.tellg(), size);
            EXPECT_EQ(readAt(in, size - 10, 100), content.substr(content.size() - 10));
        }
    }
}

TEST_F(CompressedStreamTest, CorruptDataRaisesOnEveryPath) {
    // Damage at many places of a real stream: every read, size query and seek must
    // end, succeeding or raising a message about the file's gzip data, whatever the
    // decoder makes of the garbage.
    const std::string content = makeContent(static_cast<std::size_t>(kMiB * 3 / 2), 23);
    const std::string whole = gzip(content);
    std::uint32_t x = 99;
    for (int i = 0; i < 12; ++i) {
        std::string bytes = whole;
        x = x * 1664525u + 1013904223u;
        // The 16 changed bytes lie in [20, size - 6), past the fixed header and before the last
        // five bytes.
        std::size_t at = 20 + x % (bytes.size() - 40);
        // Each byte is XORed with a nonzero value from 0x5A to 0x69, so every one of them changes.
        for (std::size_t k = 0; k < 16; ++k) bytes[at + k] = static_cast<char>(bytes[at + k] ^ (0x5A + k));
        SCOPED_TRACE(at);
        const std::string file = dir.write("dmg.gz", bytes);
        auto expectGzipFailure = [&](const std::string& message) {
            EXPECT_NE(message.find("] gzip data "), std::string::npos) << message;
            EXPECT_NE(message.find(file), std::string::npos) << message;
        };

        random_access_compressed_ifstream seq(file);
        // A read straight through must raise a gzip data message naming the file.
        expectGzipFailure(messageOf([&] { readAll(seq); }));
        random_access_compressed_ifstream rnd(file);
        // The compressed offset `at` is used as a decoded offset; these reads may succeed or
        // raise, and each must only end.
        for (std::int64_t offset : {std::int64_t(0), std::int64_t(at), kMiB + 3})
            messageOf([&] { readAt(rnd, offset, 4096); });
        // Finding the size must decode to the damage and raise.
        expectGzipFailure(messageOf([&] { rnd.seekg(0, std::ios_base::end); }));
    }
}

}  // namespace
