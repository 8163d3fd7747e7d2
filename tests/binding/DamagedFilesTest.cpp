// Every file in testdata/ damaged the ways files get damaged in transfer (cut short,
// bytes flipped, a corrupt deflate stream in the gzip form) and read through the
// adapter as the Java side does: open, every scan header and peak vector, the run
// header, the instrument record. Each step either succeeds or throws a std::exception
// with a message; nothing may crash, hang or take unbounded memory. Damaged gzip data
// fail the open, or (a self-indexed gzip file, which is read member by member) the read
// of the spectrum whose member is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "binding/VaskAdapter.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "util/gzip/gzip_member_table.hpp"

using namespace kavro::binding;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;

namespace {

constexpr std::size_t kPoints = 20;  // damage points per kind, evenly spread

// The data files under testdata/ (relative paths), in a stable order.
std::vector<std::string> dataFiles() {
    std::vector<std::string> files;
    const std::filesystem::path root(KAVRO_TESTDATA_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "PROVENANCE" && name[0] != '.')
            files.push_back(entry.path().lexically_relative(root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool isGzip(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// Offset of the deflate data in a gzip member: past the fixed header and the optional
// extra field, name, comment and header CRC.
std::size_t deflateStart(const std::string& gz) {
    const unsigned flags = static_cast<unsigned char>(gz[3]);
    std::size_t at = 10;
    if (flags & 0x04) at += 2 + (static_cast<unsigned char>(gz[at]) | static_cast<unsigned char>(gz[at + 1]) << 8);
    if (flags & 0x08) at = gz.find('\0', at) + 1;
    if (flags & 0x10) at = gz.find('\0', at) + 1;
    if (flags & 0x02) at += 2;
    return at;
}

// Whether a step succeeded; a failure must be a std::exception with a message.
template <typename F>
bool attempt(const std::string& what, F&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        EXPECT_STRNE("", e.what()) << what;
    } catch (...) {
        ADD_FAILURE() << what << ": an exception that is not a std::exception";
    }
    return false;
}

// Reads everything the Java side can ask for; false when the file does not open.
bool readAll(const std::string& path, const std::string& what) {
    std::unique_ptr<VaskAdapter> adapter;
    if (!attempt(what + ", open", [&] { adapter = std::make_unique<VaskAdapter>(path); })) return false;
    const std::size_t count = adapter->scanCount();
    ScanHeaderStruct header{};
    std::vector<double> peaks;
    for (std::size_t i = 0; i < count + 1; ++i) {  // one past the end: a clean range error
        attempt(what + ", header " + std::to_string(i), [&] {
            adapter->getScanHeader(i, header);
            adapter->index(header.acquisitionNum);
        });
        attempt(what + ", peaks " + std::to_string(i), [&] { adapter->getScanPeaks(i, peaks); });
    }
    RunHeaderStruct run{};
    attempt(what + ", run header", [&] { adapter->getRunHeader(run); });
    auto instrument = std::make_unique<InstrumentStruct>();
    attempt(what + ", instrument", [&] { adapter->getInstrument(*instrument); });
    return true;
}

// The member table of a self-indexed gzip file; empty for any other file.
kavro::util::GzipMemberTable memberTable(const std::string& path) {
    kavro::util::GzipMemberTable table;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return table;
    kavro::util::readGzipMemberTable(fd, static_cast<std::int64_t>(std::filesystem::file_size(path)), table);
    ::close(fd);
    return table;
}

// What opening the file and reading every scan raises first ("(no exception)": nothing).
std::string failureOfReading(const std::string& path) {
    return kavro::testsupport::messageOf([&] {
        VaskAdapter adapter(path);
        ScanHeaderStruct header{};
        std::vector<double> peaks;
        for (std::size_t i = 0; i < adapter.scanCount(); ++i) {
            adapter.getScanHeader(i, header);
            adapter.getScanPeaks(i, peaks);
        }
    });
}

class DamagedFile : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        bytes = readBytes(std::string(KAVRO_TESTDATA_DIR) + "/" + GetParam());
        name = std::filesystem::path(GetParam()).filename().string();
        ASSERT_GE(bytes.size(), kPoints);
    }

    // Writes the damaged bytes under the file's own name (the name picks the reader)
    // and reads them.
    bool read(const std::string& damaged, const std::string& what) {
        return readAll(dir.write(name, damaged), what);
    }

    // Offsets spread evenly over [begin, end), the first at begin.
    static std::vector<std::size_t> points(std::size_t begin, std::size_t end) {
        std::vector<std::size_t> at;
        for (std::size_t k = 0; k < kPoints; ++k) at.push_back(begin + (end - begin) * k / kPoints);
        return at;
    }

    ScratchDir dir;
    std::string bytes;
    std::string name;
};

TEST_P(DamagedFile, CutShort) {
    for (std::size_t at : points(0, bytes.size()))
        read(bytes.substr(0, at), "cut at " + std::to_string(at));
}

TEST_P(DamagedFile, BytesFlipped) {
    for (std::size_t at : points(0, bytes.size())) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(~damaged[at]);
        read(damaged, "byte " + std::to_string(at) + " flipped");
    }
}

// The gzip form (the file itself, or the file compressed here) with its deflate data
// corrupted, or cut inside it: opening passes the whole file, so the open fails, with
// the stream's message about the gzip data. A self-indexed gzip file opens from its
// member table: a damaged spectrum member fails the read of its spectrum, and a cut
// (whose table then lists members past the end) fails the open in the member it cuts.
TEST_P(DamagedFile, CorruptDeflateStream) {
    const std::string gz = isGzip(bytes) ? bytes : readBytes(dir.writeGz(name + ".gz", bytes));
    const kavro::util::GzipMemberTable table = memberTable(dir.write("table_" + name, gz));
    std::size_t begin = deflateStart(gz), end = gz.size() - 8;  // before the CRC and length
    const char* cutMessage = "] gzip data end early (member 1): ";
    if (!table.members.empty()) {
        // The spectrum members: from the first one's data to the header after the last.
        std::size_t last = 1;
        while (last < table.members.size() && kavro::util::trailingNumber("=" + table.members[last].name) >= 0) ++last;
        ASSERT_LT(last, table.members.size());
        begin = static_cast<std::size_t>(table.members[1].data);
        end = static_cast<std::size_t>(table.members[last].header) - 8;
        cutMessage = "] gzip data end early (member ";
    }
    ASSERT_LT(begin, end);
    EXPECT_EQ(read(bytes, "as it is"), read(gz, "gzip form"));  // the gzip form reads the same
    auto expectFails = [&](const std::string& damaged, const std::string& what, const char* message) {
        const std::string path = dir.write(name, damaged);
        const std::string got = table.members.empty()
                                    ? kavro::testsupport::messageOf([&] { VaskAdapter adapter(path); })
                                    : failureOfReading(path);
        EXPECT_NE(got.find(message), std::string::npos) << what << ": " << got;
        EXPECT_NE(got.find(path), std::string::npos) << what << ": " << got;
    };
    for (std::size_t at : points(begin, end)) {
        std::string damaged = gz;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        // Damaged, or (a changed length or code asking for more) ending early.
        expectFails(damaged, "deflate byte " + std::to_string(at) + " changed", "] gzip data ");
        expectFails(gz.substr(0, at + 1), "deflate data cut at " + std::to_string(at + 1), cutMessage);
    }
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Testdata, DamagedFile, ::testing::ValuesIn(dataFiles()), testName);

}  // namespace
