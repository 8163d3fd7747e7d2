// Siblings of a data file's source: another source over the same open file, for another
// thread, whose stream reads what the first reads wherever it stands.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_ifstream.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using kavro::util::InputSource;
using kavro::util::openInputSource;
using kavro::util::random_access_compressed_ifstream;
using kavro::testsupport::messageOf;
using kavro::testsupport::ScratchDir;
using namespace kavro::testsupport::gzipfixtures;
namespace fs = std::filesystem;

namespace {

// Reads n bytes at `count` offsets spread over content, counting those that differ.
void readSpread(std::istream& in, const std::string& content, std::uint32_t seed, int count, std::size_t n,
                int& mismatches) {
    std::uint32_t x = seed;
    for (int k = 0; k < count; ++k) {
        x = x * 1664525u + 1013904223u;
        const std::size_t at = x % content.size();
        if (readAt(in, static_cast<std::int64_t>(at), n) != content.substr(at, n)) ++mismatches;
    }
}

struct Form {
    const char* name;
    bool gzip;
};

class StreamSiblingTest : public ::testing::TestWithParam<Form> {
protected:
    ScratchDir dir{"sibling"};
    const std::string content = makeContent(static_cast<std::size_t>(5 * kMiB + 12345));

    std::string writeFile() const {
        return GetParam().gzip ? dir.write("data.gz", gzip(content)) : dir.write("data.txt", content);
    }
};

TEST_P(StreamSiblingTest, SiblingsReadTheSameBytesFromOtherThreadsAtOnce) {
    const std::shared_ptr<InputSource> source = openInputSource(writeFile(), {});
    ASSERT_TRUE(source);
    std::istream& first = *source->stream();
    // The first stream has been through the file, as a reader's open leaves it.
    first.seekg(0, std::ios_base::end);
    ASSERT_EQ(first.tellg(), static_cast<std::int64_t>(content.size()));

    std::vector<std::shared_ptr<InputSource>> siblings;
    for (int k = 0; k < 3; ++k) {
        siblings.push_back(source->sibling());
        ASSERT_NE(siblings.back(), nullptr);
        EXPECT_EQ(siblings.back()->stream()->tellg(), 0);
        // It answers as the first does.
        EXPECT_EQ(siblings.back()->endIsCostly(), GetParam().gzip);
    }
    // A sibling of a sibling is one too.
    siblings.push_back(siblings.front()->sibling());
    ASSERT_NE(siblings.back(), nullptr);

    std::vector<int> mismatches(siblings.size() + 1, 0);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < siblings.size(); ++k)
        threads.emplace_back([&, k] { readSpread(*siblings[k]->stream(), content, 11 + k, 60, 20000, mismatches[k]); });
    // The first stream goes on reading meanwhile, in order.
    std::string inOrder(content.size(), '\0');
    first.clear();
    first.seekg(0);
    first.read(&inOrder[0], static_cast<std::streamsize>(inOrder.size()));
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(inOrder, content);
    for (std::size_t k = 0; k < siblings.size(); ++k) EXPECT_EQ(mismatches[k], 0) << "sibling " << k;
}

TEST_P(StreamSiblingTest, SiblingsReadTheOpenFileWhateverItsNameNowLeadsTo) {
    const std::string file = writeFile();
    const std::shared_ptr<InputSource> first = openInputSource(file, {});
    ASSERT_TRUE(first);
    // Another file takes the name; the one the stream opened lives on until it is closed.
    fs::remove(file);
    dir.write(fs::path(file).filename().string(), "something else entirely");
    const std::shared_ptr<InputSource> sibling = first->sibling();
    ASSERT_NE(sibling, nullptr);
    EXPECT_EQ(readAt(*sibling->stream(), 1000, 5000), content.substr(1000, 5000));
    EXPECT_EQ(readAt(*sibling->stream(), static_cast<std::int64_t>(content.size()) - 10, 100),
              content.substr(content.size() - 10));
}

INSTANTIATE_TEST_SUITE_P(Forms, StreamSiblingTest, ::testing::Values(Form{"Plain", false}, Form{"Gzip", true}),
                         [](const ::testing::TestParamInfo<Form>& info) { return info.param.name; });

TEST(StreamSibling, OnlyAnOpenDataFileHasSiblings) {
    EXPECT_EQ(InputSource::over(std::make_shared<std::istringstream>("not a file"))->sibling(), nullptr);
    EXPECT_EQ(openInputSource("/nonexistent/kavro/file.mzML", {}), nullptr);
    random_access_compressed_ifstream missing("/nonexistent/kavro/file.mzML");
    EXPECT_EQ(missing.sibling(), nullptr);
}

TEST(StreamSibling, ASiblingRaisesTheFailureTheFirstStreamMet) {
    ScratchDir dir("sibling-failed");
    const std::string content = makeContent(static_cast<std::size_t>(3 * kMiB));
    const std::string file = dir.write("changed.gz", gzipWithChangedDigit(content, content.size() - 5000));
    const std::shared_ptr<InputSource> first = openInputSource(file, {});
    ASSERT_TRUE(first);
    const std::string failure = messageOf([&] { first->stream()->seekg(0, std::ios_base::end); });
    ASSERT_NE(failure.find("CRC mismatch"), std::string::npos) << failure;

    // The bytes before the damage would decode cleanly; the sibling refuses them as the
    // first stream does.
    const std::shared_ptr<InputSource> sibling = first->sibling();
    ASSERT_NE(sibling, nullptr);
    EXPECT_EQ(messageOf([&] { readAt(*sibling->stream(), 100, 10); }), failure);
}

}  // namespace
