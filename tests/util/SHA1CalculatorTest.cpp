/*
 * Checks SHA1 against fixed hex digests, both for whole messages and for the same bytes fed in
 * uneven pieces, and checks its two report forms and its fresh start after finish. Checks
 * SHA1Calculator::digestOfFile on file sizes around 8000 bytes, which the cases mark as one chunk,
 * on unreadable paths, and on a sparse file past 2 GiB. Where no digest is listed, the file's
 * digest must equal hexDigest of the same bytes hashed in one pass.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "util/SHA1.hpp"
#include "util/SHA1Calculator.hpp"

using kavro::util::SHA1;
using kavro::util::SHA1Calculator;
using kavro::testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Byte i is (i*31+7) mod 256, for example 7, 38, 69 for i = 0, 1, 2, so a chunk read at the wrong
// offset changes the digest.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return s;
}

// Formats the 20 digest bytes as lowercase hex pairs; piece holds the two digits and the
// terminating NUL.
std::string hex(const SHA1& sha1) {
    std::string hex;
    char piece[3];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(piece, sizeof piece, "%02x", sha1.digest()[i]);
        hex += piece;
    }
    return hex;
}

// A one-shot digest: a single update over the whole message, then finish.
std::string hexDigest(const std::string& message) {
    SHA1 sha1;
    sha1.update(reinterpret_cast<const unsigned char*>(message.data()), message.size());
    sha1.finish();
    return hex(sha1);
}

TEST(SHA1, KnownDigestsWholeAndInPieces) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // 56 bytes: the length no longer fits the first block's padding
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {pattern(8000), "27a1cc01f8a2faceeaf1d4a9068337c5913bc258"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(hexDigest(c.message), c.digest);

        // The same message fed in uneven pieces that straddle block edges.
        SHA1 sha1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.message.data());
        // Piece sizes run 1, 4, 13, 40, 121, 102, 45, and so on (piece*3 mod 131, plus 1), always
        // 1 to 131, so updates both fill partial 64-byte blocks and span whole ones.
        std::size_t pos = 0, piece = 1;
        while (pos < c.message.size()) {
            // The last piece is cut to what is left of the message.
            std::size_t n = std::min(piece, c.message.size() - pos);
            sha1.update(bytes + pos, n);
            pos += n;
            piece = piece * 3 % 131 + 1;
        }
        sha1.finish();
        EXPECT_EQ(hex(sha1), c.digest);
    }
}

TEST(SHA1, ReportForms) {
    SHA1 sha1;
    sha1.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    sha1.finish();
    // The hex report is uppercase pairs separated by spaces; the digit report gives each byte in
    // decimal.
    EXPECT_EQ(sha1.report(SHA1::ReportType_Hex),
              "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
    EXPECT_EQ(sha1.report(SHA1::ReportType_Digit),
              "169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157");
    // A type that is neither form returns this text instead of throwing.
    EXPECT_EQ(sha1.report(2), "Error: Unknown report type!");

    // finish() clears the running state: the next message starts afresh.
    sha1.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    sha1.finish();
    EXPECT_EQ(hex(sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SHA1Calculator, DigestOfFileAroundTheChunkSize) {
    ScratchDir dir;
    struct Case {
        std::size_t size;
        const char* digest;
    };
    const Case cases[] = {
        {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {8000, "27a1cc01f8a2faceeaf1d4a9068337c5913bc258"},  // one full chunk
        {8001, "0fbd32fe7847af26ef88516b7d08f60a5bcfa97b"},  // one chunk and one byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string file = dir.write("f" + std::to_string(c.size), pattern(c.size));
        EXPECT_EQ(SHA1Calculator::digestOfFile(file), c.digest);
    }
    // Other sizes agree with a one-shot digest of the same bytes.
    for (std::size_t size : {1, 7999, 16000, 16001, 123457}) {
        SCOPED_TRACE(size);
        std::string bytes = pattern(size);
        // 123457 bytes is 15 full 8000-byte chunks plus 3457; every size rewrites the same file
        // name g.
        EXPECT_EQ(SHA1Calculator::digestOfFile(dir.write("g", bytes)), hexDigest(bytes));
    }
}

TEST(SHA1Calculator, UnreadableFilesRaiseTheError) {
    ScratchDir dir;
    const std::string missing = (dir.path() / "missing.raw").string();
    const std::string directory = dir.path().string();
    // A missing file and a directory both raise runtime_error, and its message carries the name as
    // given.
    for (const std::string& name : {missing, directory}) {
        try {
            SHA1Calculator::digestOfFile(name);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "[SHA1Calculator] Error hashing file " + name);
        }
    }
}

// Raw files are often larger than 2 GiB; their length must not be cut to 32 bits.
// A sparse file keeps this cheap on disk: "head", zeros, "tail".
TEST(SHA1Calculator, FileLargerThan2GiB) {
    ScratchDir dir;
    const std::string file = (dir.path() / "large.raw").string();
    // 2^31 + 8001 = 2147491649 bytes, more than a signed 32-bit length holds.
    const std::int64_t size = (std::int64_t(1) << 31) + 8001;
    {
        std::ofstream out(file, std::ios::binary);
        out.write("head", 4);
        // Seeking past the end and then writing leaves a gap that reads back as zeros, so only 8
        // bytes are written.
        out.seekp(size - 4);
        out.write("tail", 4);
        ASSERT_TRUE(out.good());
    }
    // Confirms the file reached its full size before it is hashed.
    ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(file)), size);
    EXPECT_EQ(SHA1Calculator::digestOfFile(file), "9138a3f5c9d0f11a66d9f171db5a6b5838445612");
}

}  // namespace
