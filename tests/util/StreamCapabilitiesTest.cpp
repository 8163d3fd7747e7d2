/*
 * Checks which capabilities a stream reports. A random_access_compressed_ifstream over gzip bytes
 * reports both a costly end and checked content. Over plain, empty or one-byte files it reports
 * neither. announceCapabilities adds flags one call at a time, and they are kept by the stream
 * object, not by its buffer.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/GzipFixtures.hpp"
#include "util/random_access_compressed_ifstream.hpp"
#include "util/stream_capabilities.hpp"

using namespace kavro::util;
using kavro::testsupport::ScratchDir;
using namespace kavro::testsupport::gzipfixtures;

namespace {

TEST(StreamCapabilities, OnlyGzipFileStreamsAnnounceACostlyEndAndCheckedContent) {
    ScratchDir dir;
    const struct Case {
        const char* name;
        std::string bytes;
        bool gzip;
    } cases[] = {
        {"gzip", gzip("<mzML>content</mzML>"), true},
        {"plain", "<mzML>content</mzML>", false},
        {"empty", "", false},
        {"first magic byte only", "\x1F", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        random_access_compressed_ifstream in(dir.write("file", c.bytes));
        ASSERT_FALSE(in.fail());
        // endIsCostly must agree with asking hasCapability for StreamCapability_CostlyEnd.
        EXPECT_EQ(endIsCostly(in), c.gzip);
        EXPECT_EQ(hasCapability(in, StreamCapability_CostlyEnd), c.gzip);
        EXPECT_EQ(hasCapability(in, StreamCapability_CheckedContent), c.gzip);
        // Asking changes nothing in the stream.
        EXPECT_TRUE(in.good());
    }
}

TEST(StreamCapabilities, AnnouncementsAddUpAndStayWithTheirStream) {
    std::istringstream announced("text"), silent("text");
    EXPECT_FALSE(endIsCostly(announced));
    // Announcing one capability leaves the other unset; a later announcement adds to the first
    // rather than replacing it.
    announceCapabilities(announced, StreamCapability_CheckedContent);
    EXPECT_TRUE(hasCapability(announced, StreamCapability_CheckedContent));
    EXPECT_FALSE(endIsCostly(announced));
    announceCapabilities(announced, StreamCapability_CostlyEnd);
    EXPECT_TRUE(endIsCostly(announced));
    EXPECT_TRUE(hasCapability(announced, StreamCapability_CheckedContent));

    // A stream that nothing was announced for reports no capability.
    EXPECT_FALSE(endIsCostly(silent));
    EXPECT_FALSE(hasCapability(silent, StreamCapability_CheckedContent));
    // A stream that shares the announcing stream's buffer is another stream.
    std::istream sharing(announced.rdbuf());
    EXPECT_FALSE(endIsCostly(sharing));
}

}  // namespace
