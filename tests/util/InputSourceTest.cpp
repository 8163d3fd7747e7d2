// What a source answers for the file behind its stream: only a gzip file has a costly end
// and content to check, only a file has siblings, and nothing keeps readers' data without
// a saved-index directory.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using kavro::testsupport::messageOf;
using kavro::testsupport::ScratchDir;
using kavro::util::gzip_data_error;
using kavro::util::InputSource;
using kavro::util::openInputSource;
using namespace kavro::testsupport::gzipfixtures;

namespace {

std::string readAll(std::istream& in) {
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(InputSource, EachSourceAnswersForItsFile) {
    ScratchDir dir;
    const std::string text = "<mzML>content</mzML>";
    // Each case pairs a source with what it should answer: whether reaching its end is costly and
    // whether it can make a sibling. Opening with empty options gives no saved-index directory.
    const struct Case {
        const char* name;
        std::shared_ptr<InputSource> source;
        std::string content;
        bool costlyEnd;
        bool sibling;
    } cases[] = {
        {"gzip file", openInputSource(dir.write("g", gzip(text)), {}), text, true, true},
        {"plain file", openInputSource(dir.write("p", text), {}), text, false, true},
        {"empty file", openInputSource(dir.write("e", ""), {}), "", false, true},
        {"first magic byte only", openInputSource(dir.write("m", "\x1F"), {}), "\x1F", false, true},
        {"string stream", InputSource::over(std::make_shared<std::istringstream>(text)), text, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.source);
        ASSERT_TRUE(c.source->stream());
        EXPECT_EQ(c.source->endIsCostly(), c.costlyEnd);
        // With no saved-index directory the kept data has nowhere to stay, so looking it up right
        // after keeping it finds nothing.
        c.source->keepReaderData("key", "data");
        EXPECT_FALSE(c.source->findReaderData("key"));
        // Asking changes nothing in the stream.
        EXPECT_EQ(readAll(*c.source->stream()), c.content);
        // A string stream has no file behind it, so only the file cases expect a sibling. A
        // sibling must give the same costly-end answer and the same full content as its source.
        const std::shared_ptr<InputSource> sibling = c.source->sibling();
        ASSERT_EQ(sibling != nullptr, c.sibling);
        if (!sibling) continue;
        EXPECT_EQ(sibling->endIsCostly(), c.costlyEnd);
        EXPECT_EQ(readAll(*sibling->stream()), c.content);
    }
}

// A small read at an offset gives the content's bytes there, whatever the source, and on
// a plain file leaves the stream where it stood; the hint of where reads end changes no
// byte the stream gives, also past the hinted end and after a seek back.
TEST(InputSource, SmallReadsAndReadHintsGiveTheContent) {
    ScratchDir dir;
    std::string text;
    // 20000 elements of 9 fixed characters plus their digits make 180000 + 88890 = 268890 bytes,
    // so offset 70000 lies well inside the text.
    for (int k = 0; k < 20000; ++k) text += "<s i=\"" + std::to_string(k) + "\"/>";
    const struct Case {
        const char* name;
        std::shared_ptr<InputSource> source;
        bool keepsPosition;
    } cases[] = {
        {"plain file", openInputSource(dir.write("p", text), {}), true},
        {"gzip file", openInputSource(dir.write("g", gzip(text)), {}), false},
        {"string stream", InputSource::over(std::make_shared<std::istringstream>(text)), false},
    };
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.source);
        std::istream& is = *c.source->stream();
        // One byte is read at 100 before the offset reads, so the checks after them show whether
        // readAt moved the stream.
        is.seekg(100);
        char first = 0;
        is.get(first);
        // The offsets are the start, the middle, 5 before the end (giving 5 bytes), the end itself
        // and 10 past it (both giving 0).
        for (const std::int64_t at : {std::int64_t(0), std::int64_t(70000), size - 5, size, size + 10}) {
            SCOPED_TRACE(at);
            char window[16] = {};
            const std::size_t got = c.source->readAt(at, window, sizeof window);
            const std::size_t want = at >= size ? 0 : std::min<std::size_t>(sizeof window, size - at);
            ASSERT_EQ(got, want);
            // Clamping the start to the text size keeps substr from throwing for offsets past the
            // end.
            EXPECT_EQ(std::string(window, got), text.substr(std::min<std::size_t>(at, text.size()), want));
        }
        EXPECT_EQ(first, text[100]);
        // Only the plain file must leave the position alone after readAt; for gzip and the string
        // stream only the byte already read is checked.
        if (c.keepsPosition) {
            EXPECT_EQ(is.get(), text[101]);
        }

        // The hints end inside the 1000-byte read, far beyond it, before its start, and at -1.
        // Under each hint the read, a seek back of one byte and a full reread must still match the
        // text.
        for (const std::int64_t end : {std::int64_t(105), std::int64_t(200000), std::int64_t(50), std::int64_t(-1)}) {
            SCOPED_TRACE(end);
            c.source->expectReadsUpTo(end);
            // Earlier reads can leave failbit set, and seekg does nothing while it is.
            is.clear();
            is.seekg(100);
            std::string part(1000, '\0');
            is.read(&part[0], static_cast<std::streamsize>(part.size()));
            EXPECT_EQ(part, text.substr(100, 1000));
            is.seekg(99);
            EXPECT_EQ(is.get(), text[99]);
            is.seekg(0);
            EXPECT_EQ(readAll(is), text);
        }
    }
}

TEST(InputSource, NothingToOpenGivesNoSource) {
    ScratchDir dir;
    // A null stream, a missing file and a directory each give null instead of a source.
    EXPECT_EQ(InputSource::over(nullptr), nullptr);
    EXPECT_EQ(openInputSource(dir.file("missing.mzML"), {}), nullptr);
    EXPECT_EQ(openInputSource(dir.path().string(), {}), nullptr);
    const std::string file = dir.write("a.mzML", "text");
    // The part before the NUL names a file that exists, so null here means the name is refused
    // rather than cut at the NUL.
    EXPECT_EQ(openInputSource(file + std::string(1, '\0') + "x", {}), nullptr);
}

TEST(InputSource, CheckingTheContentRaisesOnlyForDamagedGzipData) {
    ScratchDir dir;
    // With 2 MiB of content the changed digit sits at 1 MiB, and the cut drops the gzip file's
    // last 100 bytes.
    const std::string content = makeContent(static_cast<std::size_t>(2 * kMiB));
    const std::string packed = gzip(content);
    const struct Case {
        const char* name;
        std::string file;
        const char* failure;  // in the message; null: none
        bool checked;         // the stream is left cleared at offset 0
    } cases[] = {
        {"whole gzip", dir.write("whole.gz", packed), nullptr, true},
        {"changed digit", dir.write("changed.gz", gzipWithChangedDigit(content, content.size() / 2)), "CRC mismatch",
         true},
        {"cut", dir.write("cut.gz", packed.substr(0, packed.size() - 100)), "end early", true},
        {"plain: nothing to check", dir.write("plain", content.substr(0, 5000)), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<InputSource> source = openInputSource(c.file, {});
        ASSERT_TRUE(source);
        std::istream& in = *source->stream();
        // Where a parse that broke might leave it: failed, some way in.
        in.seekg(1000);
        in.setstate(std::ios_base::failbit);
        if (c.failure) {
            // The message must name the damage. A second call throws gzip_data_error again instead
            // of passing once the damage is known.
            const std::string message = messageOf([&] { source->checkContent(); });
            EXPECT_NE(message.find(c.failure), std::string::npos) << message;
            EXPECT_THROW(source->checkContent(), gzip_data_error);
            continue;
        }
        // A whole gzip file is checked, and its stream is left cleared at 0. A plain file has
        // nothing to check, so its failbit and position 1000 stay as they were.
        source->checkContent();
        EXPECT_EQ(in.good(), c.checked);
        in.clear();
        EXPECT_EQ(in.tellg(), c.checked ? 0 : 1000);
    }
}

}  // namespace
