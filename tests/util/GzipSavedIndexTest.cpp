// The saved gzip index: reused by the next open of the same file, never used for another
// version of it, ignored (and made again) when damaged, and nothing written without a
// directory to write it in.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/GzipFixtures.hpp"
#include "util/gzip_index.hpp"
#include "util/gzip_saved_index.hpp"
#include "util/random_access_compressed_ifstream.hpp"
#include "util/random_access_compressed_streambuf.hpp"

using kavro::testsupport::ScratchDir;
using kavro::util::gzip_index_options;
using kavro::util::gzip_index_options_scope;
using kavro::util::GzipIndex;
using kavro::util::random_access_compressed_ifstream;
using kavro::util::random_access_compressed_streambuf;
using namespace kavro::testsupport::gzipfixtures;
namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the file's modification time (seconds and microseconds).
void setModified(const std::string& path, long seconds, long micros) {
    const timeval times[2] = {{seconds, micros}, {seconds, micros}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

random_access_compressed_streambuf& bufferOf(std::istream& in) {
    return *dynamic_cast<random_access_compressed_streambuf*>(in.rdbuf());
}

std::int64_t sizeOf(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios_base::end);
    return in.tellg();
}

class GzipSavedIndexTest : public ::testing::Test {
protected:
    ScratchDir dir;
    const std::string content = makeContent(static_cast<std::size_t>(6 * kMiB + 777), 71);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    std::string indexDir = (dir.path() / "index").string();

    gzip_index_options withIndex() const {
        gzip_index_options options;
        options.savedIndexDir = indexDir;
        return options;
    }

    // A pass to the end, with reader data kept on the way: what leaves a saved index.
    void readThrough(const std::string& file, const std::string& data = "records") {
        random_access_compressed_ifstream in(file.c_str(), withIndex());
        kavro::util::keepReaderData(in, "test", data);
        EXPECT_EQ(sizeOf(in), size);
    }

    // A fresh stream with the index directory must read everything right: the size, reads
    // here and there, and everything in order.
    void expectReadsRight(const std::string& file) {
        random_access_compressed_ifstream in(file.c_str(), withIndex());
        EXPECT_EQ(sizeOf(in), size);
        for (std::int64_t at : {5 * kMiB + 3, std::int64_t(10), 3 * kMiB - 1, size - 100})
            ASSERT_EQ(readAt(in, at, 5000), content.substr(static_cast<std::size_t>(at), 5000));
        in.clear();
        in.seekg(0);
        std::string all(content.size(), '\0');
        in.read(&all[0], size);
        ASSERT_TRUE(all == content);
    }
};

TEST_F(GzipSavedIndexTest, TheNextOpenSeeksWithoutInflatingFromTheStart) {
    // One member, and members of 300 KiB.
    std::string members;
    for (std::size_t at = 0; at < content.size(); at += 307200) members += gzip(content.substr(at, 307200));
    for (const std::string& file : {dir.write("one.gz", gzip(content)), dir.write("many.gz", members)}) {
        SCOPED_TRACE(file);
        readThrough(file);
        const std::string saved = kavro::util::savedIndexPath(indexDir, file);
        ASSERT_TRUE(fs::is_regular_file(saved));
        EXPECT_EQ(fs::path(saved).parent_path(), fs::path(indexDir));
        EXPECT_EQ(fs::path(saved).extension(), ".gzindex");
        EXPECT_EQ(fs::path(saved).stem().string().size(), 40u);

        random_access_compressed_ifstream again(file.c_str(), withIndex());
        EXPECT_EQ(*kavro::util::findReaderData(again, "test"), "records");
        EXPECT_FALSE(kavro::util::findReaderData(again, "other"));
        // The size costs nothing; a seek near the end inflates from a checkpoint near it.
        EXPECT_EQ(sizeOf(again), size);
        EXPECT_EQ(bufferOf(again).inflatedBytes(), 0);
        EXPECT_EQ(readAt(again, 5 * kMiB + 99, 1000), content.substr(static_cast<std::size_t>(5 * kMiB + 99), 1000));
        EXPECT_LE(bufferOf(again).inflatedBytes(), kMiB + 2 * static_cast<std::int64_t>(GzipIndex::kMaxCall));
        EXPECT_GE(bufferOf(again).checkpointOffsets().size(), 6u);
        // Reading it through again leaves the saved file as it was.
        const auto written = fs::last_write_time(saved);
        expectReadsRight(file);
        EXPECT_EQ(fs::last_write_time(saved), written);
    }
    // The path is made absolute: a relative name finds the same saved index.
    const std::string file = dir.write("rel.gz", gzip(content));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(kavro::util::savedIndexPath(indexDir, "rel.gz"), kavro::util::savedIndexPath(indexDir, file));
    EXPECT_EQ(kavro::util::savedIndexPath(indexDir, "./x/../rel.gz"), kavro::util::savedIndexPath(indexDir, file));
    fs::current_path(cwd);
}

TEST_F(GzipSavedIndexTest, AnotherVersionOfTheFileIsDecodedAndSavedAgain) {
    const std::string file = dir.write("v.gz", "");
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    // Two members of stored blocks: a changed byte of content changes the same byte of the
    // file and its member's trailer, nothing else; the first member's trailer lies in the
    // middle of the file.
    auto stored = [](const std::string& c) {
        GzipOptions level0;
        level0.level = 0;
        const std::size_t half = c.size() / 2;
        return gzip(c.substr(0, half), level0) + gzip(c.substr(half), level0);
    };
    std::string early = content, late = content;
    early[1000] = early[1000] == 'X' ? 'Y' : 'X';
    late[content.size() - 1000] = late[content.size() - 1000] == 'X' ? 'Y' : 'X';
    struct Case {
        const char* name;
        std::string content;
        bool sameTime;  // the new version keeps the old modification time
    };
    const Case cases[] = {
        {"other size", content.substr(0, content.size() - 1), true},
        {"other time", content, false},
        {"same size and time, a byte changed in the first 64 KiB", early, true},
        {"same size and time, a byte changed in the last 64 KiB", late, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, stored(content));
        setModified(file, 1700000000, 1000);
        readThrough(file, "old");
        ASSERT_TRUE(fs::is_regular_file(saved));
        writeFile(file, stored(c.content));
        setModified(file, 1700000000, c.sameTime ? 1000 : 2000);

        random_access_compressed_ifstream in(file.c_str(), withIndex());
        EXPECT_FALSE(kavro::util::findReaderData(in, "test"));
        EXPECT_EQ(sizeOf(in), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(bufferOf(in).inflatedBytes(), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(readAt(in, 900, 200), c.content.substr(900, 200));
        EXPECT_EQ(readAt(in, size - 1100, 200), c.content.substr(content.size() - 1100, 200));
        // The pass saved the index of this version, without the old reader data.
        random_access_compressed_ifstream next(file.c_str(), withIndex());
        EXPECT_EQ(sizeOf(next), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(bufferOf(next).inflatedBytes(), 0);
        EXPECT_FALSE(kavro::util::findReaderData(next, "test"));
    }
}

// A saved file damaged at any byte, or cut anywhere, is ignored or (a damaged state) costs
// a longer seek: reads never change, nothing crashes, and the index is saved again.
TEST_F(GzipSavedIndexTest, ADamagedSavedFileNeverChangesWhatIsRead) {
    const std::string file = dir.write("d.gz", gzip(content));
    readThrough(file);
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    const std::string good = readFile(saved);
    ASSERT_GT(good.size(), 300000u);
    std::vector<std::size_t> points;
    for (std::size_t at = 0; at < 600; at += 3) points.push_back(at);  // head, identity, table
    for (std::size_t at = 600; at < good.size(); at += good.size() / 60) points.push_back(at);  // the rest
    points.push_back(good.size() - 1);
    for (std::size_t at : points) {
        SCOPED_TRACE(at);
        std::string damaged = good;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        writeFile(saved, damaged);
        expectReadsRight(file);
        if (HasFatalFailure()) return;
    }
    for (std::size_t length : {std::size_t(0), std::size_t(7), std::size_t(40), good.size() / 3, good.size() - 1}) {
        SCOPED_TRACE(length);
        writeFile(saved, good.substr(0, length));
        expectReadsRight(file);
        // Made again by the pass: the next open needs no decoding for the size.
        random_access_compressed_ifstream next(file.c_str(), withIndex());
        EXPECT_EQ(sizeOf(next), size);
        EXPECT_EQ(bufferOf(next).inflatedBytes(), 0);
    }
}

// Past the digest: a table damaged in any field is refused or, where the values still
// fit, can only point the decoder at other data, which must not crash it.
TEST_F(GzipSavedIndexTest, ATableDamagedInAnyFieldIsRefusedOrHarmless) {
    const std::string file = dir.write("t.gz", gzip(content));
    GzipIndex whole;
    ASSERT_EQ(whole.open(file.c_str()), GzipIndex::kOk);
    std::vector<char> scratch(GzipIndex::kMaxCall);
    ASSERT_EQ(whole.seek(1LL << 40, scratch.data()), GzipIndex::kEnd);
    ASSERT_TRUE(whole.complete());
    const GzipIndex::Exported exported = whole.exportCheckpoints();
    ASSERT_FALSE(exported.table.empty());
    const GzipIndex::StateReader states = [&](std::int64_t offset, std::size_t length, unsigned char* to) {
        if (offset < 0 || static_cast<std::size_t>(offset) + length > exported.states.size()) return false;
        std::memcpy(to, exported.states.data() + offset, length);
        return true;
    };
    {
        GzipIndex index;
        ASSERT_EQ(index.open(file.c_str()), GzipIndex::kOk);
        ASSERT_TRUE(index.importCheckpoints(exported.table.data(), exported.table.size(), states));
        ASSERT_EQ(index.seek(4 * kMiB + 5, scratch.data()), GzipIndex::kOk);
        EXPECT_LE(index.inflatedBytes(), kMiB + static_cast<std::int64_t>(GzipIndex::kMaxCall));
        std::string got(100, '\0');
        ASSERT_EQ(index.read(&got[0], 100), 100u);
        EXPECT_EQ(got, content.substr(static_cast<std::size_t>(4 * kMiB + 5), 100));
    }
    for (std::size_t at = 0; at < exported.table.size(); ++at) {
        for (const std::string& table : {exported.table.substr(0, at), [&] {
                                             std::string t = exported.table;
                                             t[at] = static_cast<char>(t[at] ^ 0x41);
                                             return t;
                                         }()}) {
            GzipIndex index;
            ASSERT_EQ(index.open(file.c_str()), GzipIndex::kOk);
            if (!index.importCheckpoints(table.data(), table.size(), states)) continue;
            for (std::int64_t target : {size - 1, 2 * kMiB, std::int64_t(5)}) {
                if (index.seek(target, scratch.data()) != GzipIndex::kOk) continue;
                std::string got(1000, '\0');
                index.read(&got[0], got.size());
            }
        }
    }
}

TEST_F(GzipSavedIndexTest, NothingIsWrittenWithoutADirectory) {
    const fs::path files = dir.path() / "files";
    fs::create_directories(files);
    const std::string file = (files / "n.gz").string();
    writeFile(file, gzip(content));
    {
        random_access_compressed_ifstream in(file);
        kavro::util::keepReaderData(in, "test", "records");
        EXPECT_FALSE(kavro::util::findReaderData(in, "test"));
        EXPECT_EQ(sizeOf(in), size);
    }
    // A scope with other options but no directory writes nothing either.
    gzip_index_options noDirectory;
    noDirectory.readAhead = false;
    {
        const gzip_index_options_scope scope(noDirectory);
        random_access_compressed_ifstream in(file);
        EXPECT_EQ(sizeOf(in), size);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // A scope with a directory reaches the streams opened without options.
    {
        const gzip_index_options_scope scope(withIndex());
        random_access_compressed_ifstream in(file);
        EXPECT_EQ(sizeOf(in), size);
    }
    EXPECT_TRUE(fs::is_regular_file(kavro::util::savedIndexPath(indexDir, file)));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(indexDir), fs::directory_iterator()), 1);
}

}  // namespace
