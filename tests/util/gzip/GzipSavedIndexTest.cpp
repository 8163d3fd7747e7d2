// The saved gzip index: reused by the next open of the same file, never used for another
// version of it, ignored (and made again) when damaged, and nothing written without a
// directory to write it in.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/gzip/gzip_access_points.hpp"
#include "util/gzip/gzip_index.hpp"
#include "util/gzip/gzip_saved_index.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_ifstream.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using kavro::testsupport::ScratchDir;
using kavro::util::GzipAccessPoint;
using kavro::util::GzipAccessPoints;
using kavro::util::GzipFileIdentity;
using kavro::util::gzip_index_options;
using kavro::util::GzipIndex;
using kavro::util::InputSource;
using kavro::util::random_access_compressed_streambuf;
using namespace kavro::testsupport::gzipfixtures;
namespace fs = std::filesystem;

namespace {

// The most a span between saved points holds: the spacing and the block that crosses it.
constexpr std::int64_t kLastSpan = kMiB + 2 * static_cast<std::int64_t>(GzipIndex::kMaxCall);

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

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

random_access_compressed_streambuf& bufferOf(std::istream& in) {
    return *dynamic_cast<random_access_compressed_streambuf*>(in.rdbuf());
}

// The gzip file opened as readers open it.
std::shared_ptr<InputSource> openSource(const std::string& file, const gzip_index_options& options) {
    std::shared_ptr<InputSource> source = kavro::util::openInputSource(file, options);
    if (!source) throw std::runtime_error("cannot open " + file);
    return source;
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
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        source->keepReaderData("test", data);
        EXPECT_EQ(sizeOf(*source->stream()), size);
    }

    // A fresh stream with the index directory must read everything right: the size, reads
    // here and there, and everything in order.
    void expectReadsRight(const std::string& file) {
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        std::istream& in = *source->stream();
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

        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        std::istream& again = *source->stream();
        EXPECT_EQ(*source->findReaderData("test"), "records");
        EXPECT_FALSE(source->findReaderData("other"));
        // The size costs the check of the last span; a seek near the end inflates the span
        // of a point near it, to check it, then from the point.
        EXPECT_EQ(sizeOf(again), size);
        EXPECT_LE(bufferOf(again).inflatedBytes(), kLastSpan);
        EXPECT_EQ(readAt(again, 5 * kMiB + 99, 1000), content.substr(static_cast<std::size_t>(5 * kMiB + 99), 1000));
        EXPECT_LE(bufferOf(again).inflatedBytes(), 3 * kLastSpan);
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

        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        std::istream& in = *source->stream();
        EXPECT_FALSE(source->findReaderData("test"));
        EXPECT_EQ(sizeOf(in), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(bufferOf(in).inflatedBytes(), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(readAt(in, 900, 200), c.content.substr(900, 200));
        EXPECT_EQ(readAt(in, size - 1100, 200), c.content.substr(content.size() - 1100, 200));
        // The pass saved the index of this version, without the old reader data.
        const std::shared_ptr<InputSource> nextSource = openSource(file, withIndex());
        std::istream& next = *nextSource->stream();
        EXPECT_EQ(sizeOf(next), static_cast<std::int64_t>(c.content.size()));
        EXPECT_LE(bufferOf(next).inflatedBytes(), kLastSpan);
        EXPECT_FALSE(nextSource->findReaderData("test"));
    }
}

// A saved file damaged at any byte, or cut anywhere, is ignored or (a damaged state) costs
// a longer seek: reads never change, nothing crashes, and the index is saved again.
TEST_F(GzipSavedIndexTest, ADamagedSavedFileNeverChangesWhatIsRead) {
    const std::string file = dir.write("d.gz", gzip(content));
    readThrough(file);
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    const std::string good = readFile(saved);
    ASSERT_GT(good.size(), 20000u);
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
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        std::istream& next = *source->stream();
        EXPECT_EQ(sizeOf(next), size);
        EXPECT_LE(bufferOf(next).inflatedBytes(), kLastSpan);
    }
}

// Indexes made as the writer makes them, with every checksum of their own right, but
// points that do not fit the file: each is found before anything decoded from it is
// served, the reads are those of a file without an index, and the index is written anew.
TEST_F(GzipSavedIndexTest, ACraftedIndexNeverChangesWhatIsRead) {
    const std::string file = dir.write("c.gz", gzip(content));
    readThrough(file);
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    const std::string good = readFile(saved);
    GzipFileIdentity identity;
    GzipAccessPoints points;
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(kavro::util::fileIdentity(fd, identity));
        ASSERT_TRUE(kavro::util::buildAccessPoints(fd, GzipIndex::kCheckpointSpacing, points));
        ::close(fd);
    }
    ASSERT_GE(points.points.size(), 5u);
    ASSERT_EQ(points.size, size);
    const std::map<std::string, std::string> readers{{"test", "records"}};
    ASSERT_EQ(kavro::util::savedIndexBytes(identity, GzipIndex::kCheckpointSpacing, points, readers), good);
    // Readers' data go with points that fit; an index refused whole takes them along.
    const std::string goodWithoutReaders = kavro::util::savedIndexBytes(identity, GzipIndex::kCheckpointSpacing, points, {});

    using Change = std::function<void(GzipAccessPoints&)>;
    auto eachPoint = [](std::function<void(GzipAccessPoint&)> f) {
        return [f](GzipAccessPoints& p) {
            for (std::size_t k = 1; k < p.points.size(); ++k) f(p.points[k]);
        };
    };
    struct Case {
        const char* name;
        Change change;
        bool met = true;  // the reads meet a point that does not fit, which has the index written anew
    };
    std::uint32_t seed = 12345;
    auto noise = [&seed](std::string& bytes) {
        for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    };
    const Case cases[] = {
        {"output offset one byte smaller", eachPoint([](GzipAccessPoint& p) { --p.out; })},
        {"output offset one byte larger", eachPoint([](GzipAccessPoint& p) { ++p.out; })},
        {"compressed offset one byte on", eachPoint([](GzipAccessPoint& p) { ++p.in; })},
        {"compressed offset one byte back", eachPoint([](GzipAccessPoint& p) { --p.in; })},
        {"another bit", eachPoint([](GzipAccessPoint& p) { p.bits = (p.bits + 3) % 8; })},
        {"random window", eachPoint([&](GzipAccessPoint& p) { noise(p.window); })},
        {"window shifted", eachPoint([](GzipAccessPoint& p) { p.window = p.window.substr(1) + "x"; })},
        {"window zeroed", eachPoint([](GzipAccessPoint& p) { p.window.assign(p.window.size(), '\0'); })},
        {"member CRC", eachPoint([](GzipAccessPoint& p) { p.memberCrc ^= 1; })},
        {"member length", eachPoint([](GzipAccessPoint& p) { p.memberLength += 1; })},
        {"span CRC", eachPoint([](GzipAccessPoint& p) { p.spanCrc ^= 0x80000000u; })},
        {"file bytes' CRC", eachPoint([](GzipAccessPoint& p) { p.inCrc ^= 1; })},
        // Only names a member in messages; a failure past such a point is checked without it.
        {"points of another member", eachPoint([](GzipAccessPoint& p) { p.member += 1; }), false},
        {"two points swapped", [](GzipAccessPoints& p) { std::swap(p.points[2], p.points[3]); }},
        {"two points' places swapped",
         [](GzipAccessPoints& p) {
             std::swap(p.points[2].in, p.points[3].in);
             std::swap(p.points[2].bits, p.points[3].bits);
         }},
        {"size one byte short", [](GzipAccessPoints& p) { --p.size; }},
        {"size one byte long", [](GzipAccessPoints& p) { ++p.size; }},
        {"a point dropped", [](GzipAccessPoints& p) { p.points.erase(p.points.begin() + 2); }},
        // Right but sparse: seeks decode further.
        {"last point only", [](GzipAccessPoints& p) { p.points.erase(p.points.begin() + 1, p.points.end() - 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GzipAccessPoints crafted = points;
        c.change(crafted);
        writeFile(saved, kavro::util::savedIndexBytes(identity, GzipIndex::kCheckpointSpacing, crafted, readers));
        expectReadsRight(file);
        if (HasFatalFailure()) return;
        // Every crafted point was met by the reads: the index was written again, as it was.
        const std::string again = readFile(saved);
        if (c.met) {
            EXPECT_TRUE(again == good || again == goodWithoutReaders);
        }
    }
}

// The worst case: one point's output offset a byte smaller, every checksum right.
// The reads that a point would have led astray, in order and from another thread's
// sibling, give the file's bytes.
TEST_F(GzipSavedIndexTest, APointOffByOneServesNothingFromIt) {
    const std::string file = dir.write("o.gz", gzip(content));
    readThrough(file);
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    GzipFileIdentity identity;
    GzipAccessPoints points;
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(kavro::util::fileIdentity(fd, identity));
        ASSERT_TRUE(kavro::util::buildAccessPoints(fd, GzipIndex::kCheckpointSpacing, points));
        ::close(fd);
    }
    points.points[3].out -= 1;
    writeFile(saved, kavro::util::savedIndexBytes(identity, GzipIndex::kCheckpointSpacing, points, {}));
    const std::shared_ptr<InputSource> source = openSource(file, withIndex());
    std::istream& in = *source->stream();
    std::unique_ptr<random_access_compressed_streambuf> sibling = bufferOf(in).sibling();
    ASSERT_TRUE(sibling);
    std::istream other(sibling.get());
    const std::int64_t at = points.points[3].out + 10;
    EXPECT_EQ(readAt(other, at, 3000), content.substr(static_cast<std::size_t>(at), 3000));
    EXPECT_EQ(readAt(in, at, 3000), content.substr(static_cast<std::size_t>(at), 3000));
    EXPECT_EQ(readAt(in, at - 2 * kMiB, 100), content.substr(static_cast<std::size_t>(at - 2 * kMiB), 100));
}

// A file changed after its index was saved, with its size, time and both ends as they
// were: what is read through the index fails as it fails without one.
TEST_F(GzipSavedIndexTest, AFileChangedInTheMiddleFailsAsWithoutTheIndex) {
    GzipOptions stored;
    stored.level = 0;
    const std::string good = gzip(content, stored);
    const std::string file = dir.write("m.gz", good);
    setModified(file, 1700000000, 1000);
    readThrough(file);
    std::string changed = good;
    const std::size_t at = good.find("<peak", static_cast<std::size_t>(3 * kMiB)) + 1;
    changed[at] = 'P';
    writeFile(file, changed);
    setModified(file, 1700000000, 1000);
    auto failure = [&](bool withIndexDir, std::int64_t from) {
        const std::shared_ptr<InputSource> source = openSource(file, withIndexDir ? withIndex() : gzip_index_options());
        std::istream& in = *source->stream();
        try {
            in.seekg(from);
            std::string all(static_cast<std::size_t>(size - from), '\0');
            in.read(&all[0], size - from);
        } catch (const kavro::util::gzip_data_error& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    for (const std::int64_t from : {std::int64_t(0), 3 * kMiB - 5000}) {
        SCOPED_TRACE(from);
        const std::string without = failure(false, from);
        EXPECT_NE(without, "no failure");
        EXPECT_EQ(failure(true, from), without);
    }
    // A read of the changed bytes alone fails too, at once or in order from the start:
    // the span around them is not what was saved, and the file's own CRC decides. Nothing
    // of the changed span is served.
    const std::int64_t changedAt = static_cast<std::int64_t>(content.find("<peak", 3 * kMiB - 400));
    for (const std::int64_t from : {changedAt - 10, std::int64_t(0)}) {
        SCOPED_TRACE(from);
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());  // takes up the saved index
        std::istream& in = *source->stream();
        EXPECT_THROW(readAt(in, from, static_cast<std::size_t>(changedAt + 1000 - from)), kavro::util::gzip_data_error);
    }
}

// A byte changed in a stored block that ends at an access point, the next blocks copying
// it from their history: a read of the next span first, which decodes from the saved
// point with its saved window, must not serve the old byte. The span's check covers the
// file bytes its window came from, so the change is seen and the file decodes as it is.
TEST_F(GzipSavedIndexTest, AWindowFromChangedBytesIsNotUsed) {
    const std::string stored = makeContent(17 * 65535, 81);  // the first boundary past 1 MiB
    const std::string copied = stored.substr(stored.size() - 2000);
    const std::string deflated = copied + makeContent(static_cast<std::size_t>(3 * kMiB), 82);
    const std::size_t changeAt = stored.find_first_of("0123456789", stored.size() - 1000);
    // A second member keeps the first one's trailer out of the file's last 64 KiB.
    const std::string after = makeContent(static_cast<std::size_t>(kMiB), 83);
    const std::string file = dir.write("w.gz", storedThenDeflated(stored, deflated) + gzip(after));
    setModified(file, 1700000000, 2000);
    {
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        source->keepReaderData("test", "records");
        sizeOf(*source->stream());
    }
    const std::string changed = storedThenDeflated(stored, deflated, changeAt) + gzip(after);
    ASSERT_EQ(changed.size(), readFile(file).size());
    std::string now = stored + deflated;
    now[changeAt] = now[changeAt] == '9' ? '0' : static_cast<char>(now[changeAt] + 1);
    now[stored.size() + (changeAt - (stored.size() - 2000))] = now[changeAt];
    writeFile(file, changed);
    setModified(file, 1700000000, 2000);
    const std::shared_ptr<InputSource> source = openSource(file, withIndex());
    std::istream& in = *source->stream();
    const std::int64_t point = static_cast<std::int64_t>(stored.size());
    ASSERT_EQ(bufferOf(in).checkpointOffsets().at(1), point);  // the saved index was taken up
    std::string got;
    try {
        got = readAt(in, point, 2000);
    } catch (const kavro::util::gzip_data_error&) {
        return;  // raising is as good as the new bytes
    }
    EXPECT_TRUE(got == now.substr(stored.size(), 2000)) << "the old byte was served";
}

// Fields that claim more than the gzip file could need are refused before anything of
// that size is read or allocated: the head of a sparse file claiming gigabytes.
TEST_F(GzipSavedIndexTest, AnIndexClaimingMoreThanTheFileCouldNeedIsNotRead) {
    const std::string file = dir.write("b.gz", gzip(content));
    readThrough(file);
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    const std::string good = readFile(saved);
    std::uint64_t lengths[3];  // table, readers, windows: after the magic, format and CRC
    std::memcpy(lengths, good.data() + 16, sizeof lengths);
    const std::uint64_t huge = std::uint64_t(3) << 30;
    for (int section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        std::string bytes = good;
        std::uint64_t claimed[3] = {lengths[0], lengths[1], lengths[2]};
        claimed[section] += huge;
        std::memcpy(&bytes[16], claimed, sizeof claimed);
        kavro::util::sealSavedIndex(bytes);
        // The claimed bytes are zeros past the written end: a sparse file, no disk.
        writeFile(saved, bytes);
        ASSERT_EQ(::truncate(saved.c_str(), static_cast<off_t>(good.size() + huge)), 0);
        std::vector<std::string> told;
        gzip_index_options options = withIndex();
        options.debug = [&told](const std::string& line) { told.push_back(line); };
        const long before = peakRssKiB();
        {
            const std::shared_ptr<InputSource> source = openSource(file, options);
            std::istream& in = *source->stream();
            EXPECT_EQ(sizeOf(in), size);
            EXPECT_EQ(readAt(in, 2 * kMiB, 100), content.substr(static_cast<std::size_t>(2 * kMiB), 100));
        }
        EXPECT_LT(peakRssKiB() - before, 64 * 1024);
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told.front().find("more than the file could need"), std::string::npos) << told.front();
    }
}

// A saved index others could have written, or that is not a plain file of its own, is
// not used: the reads are right, the reason is told, and the index is written anew.
TEST_F(GzipSavedIndexTest, AnIndexOthersCouldWriteIsNotUsed) {
    const std::string file = dir.write("p.gz", gzip(content));
    readThrough(file);
    const std::string saved = kavro::util::savedIndexPath(indexDir, file);
    const std::string good = readFile(saved);
    const std::string elsewhere = (dir.path() / "elsewhere.gzindex").string();
    struct Case {
        const char* name;
        std::function<bool()> make;  // false: not possible here
        const char* reason;
    };
    const Case cases[] = {
        {"writable by the group", [&] { writeFile(saved, good); return ::chmod(saved.c_str(), 0664) == 0; },
         "writable by group or others"},
        {"writable by others", [&] { writeFile(saved, good); return ::chmod(saved.c_str(), 0646) == 0; },
         "writable by group or others"},
        {"a link to an index", [&] {
             writeFile(elsewhere, good);
             fs::remove(saved);
             fs::create_symlink(elsewhere, saved);
             return true;
         }, "is a link"},
        {"owned by another user", [&] {
             writeFile(saved, good);
             return ::geteuid() == 0 && ::chown(saved.c_str(), 65534, 65534) == 0;
         }, "owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(saved);
        if (!c.make()) continue;
        std::vector<std::string> told;
        gzip_index_options options = withIndex();
        options.debug = [&told](const std::string& line) { told.push_back(line); };
        {
            const std::shared_ptr<InputSource> source = openSource(file, options);
            std::istream& in = *source->stream();
            EXPECT_FALSE(source->findReaderData("test"));
            EXPECT_EQ(sizeOf(in), size);
            EXPECT_EQ(bufferOf(in).inflatedBytes(), size);
        }
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told.front().find(c.reason), std::string::npos) << told.front();
        // Written anew as a file of this user's that only it can write.
        struct stat info;
        ASSERT_EQ(::lstat(saved.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u);
    }
}

// No descriptor of a gzip stream or its saved index reaches a child process.
TEST_F(GzipSavedIndexTest, EveryDescriptorIsCloseOnExec) {
    const std::string file = dir.write("e.gz", gzip(content));
    readThrough(file);
    const std::shared_ptr<InputSource> source = openSource(file, withIndex());
    std::istream& in = *source->stream();
    EXPECT_EQ(readAt(in, 4 * kMiB, 100), content.substr(static_cast<std::size_t>(4 * kMiB), 100));
    std::unique_ptr<random_access_compressed_streambuf> sibling = bufferOf(in).sibling();
    ASSERT_TRUE(sibling);
    int seen = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec || (target.extension() != ".gz" && target.extension() != ".gzindex")) continue;
        const int fd = std::stoi(entry.path().filename().string());
        SCOPED_TRACE(target.string());
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        ++seen;
    }
    EXPECT_GE(seen, 3);  // the stream's, its sibling's and the saved index's
}

TEST_F(GzipSavedIndexTest, NothingIsWrittenWithoutADirectory) {
    const fs::path files = dir.path() / "files";
    fs::create_directories(files);
    const std::string file = (files / "n.gz").string();
    writeFile(file, gzip(content));
    // Default options, and other options without a directory: the readers' data go
    // nowhere, and nothing is written.
    gzip_index_options noDirectory;
    noDirectory.readAhead = false;
    for (const gzip_index_options& options : {gzip_index_options(), noDirectory}) {
        const std::shared_ptr<InputSource> source = openSource(file, options);
        source->keepReaderData("test", "records");
        EXPECT_FALSE(source->findReaderData("test"));
        EXPECT_EQ(sizeOf(*source->stream()), size);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // A stream opened alone with a directory in its options keeps no saved index: the
    // source does.
    {
        kavro::util::random_access_compressed_ifstream in(file.c_str(), withIndex());
        EXPECT_EQ(sizeOf(in), size);
    }
    EXPECT_FALSE(fs::exists(indexDir));
    {
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        EXPECT_EQ(sizeOf(*source->stream()), size);
    }
    EXPECT_TRUE(fs::is_regular_file(kavro::util::savedIndexPath(indexDir, file)));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(indexDir), fs::directory_iterator()), 1);
}

// A directory that cannot be made: reads are right, nothing is raised, the reason is told
// and the write is not tried again.
TEST_F(GzipSavedIndexTest, AnIndexThatCannotBeWrittenIsTold) {
    const std::string file = dir.write("w.gz", gzip(content));
    gzip_index_options options;
    options.savedIndexDir = (dir.path() / "w.gz" / "index").string();  // below a regular file
    std::vector<std::string> told;
    options.debug = [&told](const std::string& line) { told.push_back(line); };
    {
        const std::shared_ptr<InputSource> source = openSource(file, options);
        EXPECT_EQ(sizeOf(*source->stream()), size);
        source->keepReaderData("test", "records");
        EXPECT_EQ(readAt(*source->stream(), 3 * kMiB, 100), content.substr(static_cast<std::size_t>(3 * kMiB), 100));
    }
    ASSERT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& line) { return line.find("not written") != std::string::npos; }),
              1)
        << ::testing::PrintToString(told);
    EXPECT_NE(told.back().find("the directory cannot be written"), std::string::npos) << told.back();
}

// Decoding that the read-ahead takes to the end after the reader's last read is saved, at
// the latest when the source closes (the reader, waiting for the read-ahead, nearly always
// stops before it ends).
TEST_F(GzipSavedIndexTest, DecodingFinishedAheadOfTheReaderIsSavedAtClose) {
    const std::string file = dir.write("a.gz", gzip(content));
    {
        const std::shared_ptr<InputSource> source = openSource(file, withIndex());
        std::istream& in = *source->stream();
        std::string half(static_cast<std::size_t>(3 * kMiB), '\0');
        in.read(&half[0], static_cast<std::streamsize>(half.size()));
        ASSERT_TRUE(half == content.substr(0, half.size()));
        // The read-ahead holds up to 4 MiB: it reaches the end on its own.
        for (int k = 0; k < 1000 && bufferOf(in).inflatedBytes() < size; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(bufferOf(in).inflatedBytes(), size);
    }
    ASSERT_TRUE(fs::is_regular_file(kavro::util::savedIndexPath(indexDir, file)));
    const std::shared_ptr<InputSource> next = openSource(file, withIndex());
    EXPECT_EQ(sizeOf(*next->stream()), size);
    EXPECT_LE(bufferOf(*next->stream()).inflatedBytes(), kLastSpan);
}

}  // namespace
