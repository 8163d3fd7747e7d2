// A self-indexed gzip mzML file (one member per spectrum, the member table in the first
// header's comment): the spectrum list takes its entries from the table, so that the
// count and a read of any spectrum inflate little more than the header and that
// spectrum's member, and gives what the plain file gives. A table that does not describe
// the file leaves the list to its scan, with the same answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "msdata/MSDataFile.hpp"
#include "msdata/mzml/Serializer_mzML.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "tests/util/gzip/IgzipFixtures.hpp"
#include "util/errors.hpp"
#include "util/gzip/gzip_member_table.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::mzmltest;
using kavro::testsupport::readBytes;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

struct Opened {
    std::shared_ptr<util::InputSource> source;
    std::unique_ptr<MSData> msd;
    const SpectrumList& list() const { return *msd->run.spectrumListPtr; }
    std::int64_t inflated() const {
        return dynamic_cast<util::random_access_compressed_streambuf&>(*source->stream()->rdbuf()).inflatedBytes();
    }
};

// As a gzip mzML file is opened: its spectra found as they are read.
Opened openGzip(const std::string& file, const util::gzip_index_options& options = {}) {
    Opened o;
    o.source = util::openInputSource(file, options);
    o.msd = std::make_unique<MSData>();
    Serializer_mzML::Config config;
    std::string head(256, '\0');
    o.source->stream()->read(&head[0], static_cast<std::streamsize>(head.size()));
    config.indexed = head.find("<indexedmzML") != std::string::npos;
    o.source->stream()->clear();
    config.scanSpectraAtOpen = true;
    Serializer_mzML(config).read(o.source, *o.msd);
    return o;
}

util::GzipMemberTable tableOf(const std::string& path) {
    util::GzipMemberTable table;
    const int fd = ::open(path.c_str(), O_RDONLY);
    util::readGzipMemberTable(fd, static_cast<std::int64_t>(std::filesystem::file_size(path)), table);
    ::close(fd);
    return table;
}

// Every spectrum, last to first, with and without arrays, its identity and a lookup of
// its id: as `expected` gives them.
void expectSameSpectra(const SpectrumList& got, const SpectrumList& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = expected.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readingOf(got, i, true), readingOf(expected, i, true));
        EXPECT_EQ(readingOf(got, i, false), readingOf(expected, i, false));
        EXPECT_EQ(got.spectrumIdentity(i).id, expected.spectrumIdentity(i).id);
        EXPECT_EQ(got.spectrum(i, false)->sourceFilePosition, expected.spectrum(i, false)->sourceFilePosition);
        EXPECT_EQ(got.find(expected.spectrumIdentity(i).id), i);
    }
    EXPECT_EQ(got.find("scan=999999"), got.size());
    EXPECT_EQ(got.has(expected.size()), false);
}

const char* const kFiles[][2] = {
    {"igzip/tiny3.small.mzML.gz", "igzip/tiny3.mzML"},
    {"igzip/tiny3.default.mzML.gz", "igzip/tiny3.mzML"},
    {"igzip/LCMS-centroided.small.mzML.gz", "LCMS-centroided.mzML"},
    {"igzip/LCMS-centroided.default.mzML.gz", "LCMS-centroided.mzML"},
    {"igzip/FileConverter_29_output.small.mzML.gz", "FileConverter_29_output.mzML"},
    {"igzip/FileConverter_29_output.default.mzML.gz", "FileConverter_29_output.mzML"},
    {"igzip/MzMLFile_6_compressed.small.mzML.gz", "MzMLFile_6_compressed.mzML"},
    {"igzip/MzMLFile_6_compressed.default.mzML.gz", "MzMLFile_6_compressed.mzML"},
};

TEST(IndexedGzip, SpectraAreThoseOfThePlainFile) {
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f[0]);
        const Opened gz = openGzip(testdataPath(f[0]));
        const MSDataFile plain(testdataPath(f[1]));
        // The count is the table's, known before any spectrum is read.
        EXPECT_EQ(gz.list().knownSize(), plain.run.spectrumListPtr->size());
        expectSameSpectra(gz.list(), *plain.run.spectrumListPtr);
        EXPECT_FALSE(gz.source->memberTable() == nullptr);
        // What the table does not give (spotIDs, every id at once) comes from the scan.
        EXPECT_EQ(gz.list().findSpotID("none"), IndexList());
        expectSameSpectra(gz.list(), *plain.run.spectrumListPtr);
    }
}

// Open, count and the last spectrum: the header's member and the last spectrum's, not the
// spectra before it (a scan inflates them all).
TEST(IndexedGzip, CountAndLastSpectrumInflateLittle) {
    for (const auto& f : kFiles) {
        const std::int64_t content = static_cast<std::int64_t>(readBytes(testdataPath(f[1])).size());
        if (content < 200000) continue;  // smaller than a few first fills of the stream
        SCOPED_TRACE(f[0]);
        const Opened gz = openGzip(testdataPath(f[0]));
        const std::size_t n = gz.list().size();
        ASSERT_GT(n, 0u);
        gz.list().spectrum(n - 1, true);
        EXPECT_LE(gz.inflated(), content / 4);
    }
}

// With a saved gzip index: the first open's scan (asked for the spotIDs) saves it, the
// reopen takes it up beside the member table, and both read as the plain file.
TEST(IndexedGzip, SavedIndexWorksBesideTheTable) {
    ScratchDir dir("igzip-saved");
    const std::string file =
        dir.write("run.mzML.gz", readBytes(testdataPath("igzip/FileConverter_29_output.small.mzML.gz")));
    const MSDataFile plain(testdataPath("FileConverter_29_output.mzML"));
    util::gzip_index_options options;
    options.savedIndexDir = (dir.path() / "saved").string();
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        const Opened gz = openGzip(file, options);
        EXPECT_EQ(gz.list().findSpotID("none"), IndexList());
        expectSameSpectra(gz.list(), *plain.run.spectrumListPtr);
    }
    EXPECT_FALSE(std::filesystem::is_empty(dir.path() / "saved"));
}

// Crafted from a file written with a small table: each reads as its content does in one
// gzip member, whether the table is refused at once or found wrong when an entry is used.
TEST(IndexedGzip, TableThatDoesNotFitLeavesTheListToItsScan) {
    ScratchDir dir("igzip-fallback");
    const std::string name = "igzip/LCMS-centroided.small.mzML.gz";
    const std::string source = readBytes(testdataPath(name));
    const std::string text = readBytes(testdataPath("LCMS-centroided.mzML"));
    const util::GzipMemberTable table = tableOf(testdataPath(name));
    ASSERT_EQ(table.members.size(), 112u + 2u);  // head, spectra, tail
    const auto nameField = [](std::size_t k) { return 10 + 5 + 16 * k; };
    const auto offsetField = [](std::size_t k) { return 10 + 5 + 16 * k + 8; };
    const std::size_t kept = 50;  // members a table that runs out of slots keeps
    struct Case {
        const char* label;
        std::function<void(std::string&)> craft;
        std::string content;  // what the crafted file holds
    };
    const Case cases[] = {
        {"an offset one byte off its member",
         [&](std::string& b) { b[offsetField(60) + 7] = static_cast<char>(b[offsetField(60) + 7] + 1); }, text},
        {"two spectra's slot names swapped",
         [&](std::string& b) {
             const std::string a = b.substr(nameField(30), 8), c = b.substr(nameField(31), 8);
             b.replace(nameField(30), 8, c);
             b.replace(nameField(31), 8, a);
         },
         text},
        {"two members' offsets swapped",
         [&](std::string& b) {
             const std::string a = b.substr(offsetField(30), 8), c = b.substr(offsetField(31), 8);
             b.replace(offsetField(30), 8, c);
             b.replace(offsetField(31), 8, a);
         },
         text},
        {"a spectrum's slot naming another number",
         [&](std::string& b) { b.replace(nameField(100), 8, std::string(5, '\xAC') + "777"); }, text},
        {"format version 2", [](std::string& b) { b[12] = 2; }, text},
        {"fields narrower than written (what an overrun table reads as)", [](std::string& b) { b[13] = 7; }, text},
        {"an offset field that runs into the next slot",
         [&](std::string& b) { b.replace(offsetField(20), 8, "12345678"); }, text},
        {"slots ran out: the writer dropped the members after them (a cut document)",
         [&](std::string& b) {
             b.resize(static_cast<std::size_t>(table.members[kept].header));
             for (std::size_t k = kept; k < table.members.size(); ++k)
                 b.replace(nameField(k), 16, std::string(16, '\x01'));
         },
         text.substr(0, static_cast<std::size_t>(table.members[kept].out))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = source;
        c.craft(bytes);
        const Opened crafted = openGzip(dir.write("crafted.mzML.gz", bytes));
        const Opened oneMember = openGzip(dir.write("one.mzML.gz", testsupport::gzipfixtures::gzip(c.content)));
        const auto count = [](const Opened& o) { return outcomeOf([&] { return o.list().size(); }); };
        EXPECT_EQ(count(crafted), count(oneMember));
        if (c.content.size() < text.size()) {
            EXPECT_EQ(count(crafted), "failure: [SpectrumList_mzML] The file ends before its spectrumList is closed: "
                                      "112 spectra declared, 49 found; it is cut short.");
        }
        // As many as the content holds (a cut one's count raises: its spectra before the cut).
        std::size_t n = 0;
        while (outcomeOf([&] { return oneMember.list().has(n); }) == "1") ++n;
        for (std::size_t i = n + 1; i-- > 0;) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomeOf([&] { return crafted.list().has(i); }),
                      outcomeOf([&] { return oneMember.list().has(i); }));
            EXPECT_EQ(readingOf(crafted.list(), i, true), readingOf(oneMember.list(), i, true));
        }
        EXPECT_EQ(outcomeOf([&] { return crafted.list().find("spectrum=77"); }),
                  outcomeOf([&] { return oneMember.list().find("spectrum=77"); }));
        // Refused at once, or given up at the entry found wrong.
        EXPECT_EQ(crafted.source->memberTable(), nullptr);
    }
}

// Tables whose spectrum members lie outside the document's spectrum list: after the root
// element (the whole document in the header member), or inside a comment opened before
// them. The table is refused when it is taken up, or at the first member read in order
// that does not hold one spectrum alone, and every answer is the plain content's.
TEST(IndexedGzip, MembersOutsideTheListAreNotServed) {
    ScratchDir dir("igzip-outside");
    const std::string text = readBytes(testdataPath("igzip/tiny3.mzML"));
    std::vector<std::size_t> starts;
    for (std::size_t at = text.find("      <spectrum "); at != std::string::npos; at = text.find("      <spectrum ", at + 1))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 3u);
    const std::size_t listEnd = text.find("    </spectrumList>");
    const std::string head = text.substr(0, starts[0]), rest = text.substr(listEnd);
    std::vector<std::string> real;
    for (std::size_t k = 0; k < 3; ++k) real.push_back(text.substr(starts[k], (k + 1 < 3 ? starts[k + 1] : listEnd) - starts[k]));
    // Spectra of the same index and id with other values: what must never be served.
    std::vector<std::string> fake;
    for (const std::string& r : real) {
        std::string f = r;
        const std::size_t mz = f.find("<binary>") + 8;
        f.replace(mz, f.find("</binary>", mz) - mz, "AAAAAAAAJEAAAAAAAAA0QA==");  // 10, 20
        fake.push_back(f);
    }
    using testsupport::igzipfixtures::Piece;
    struct Case {
        const char* label;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"the whole document in the header member, the table's spectra after its root element",
         {{"Head", text}, {"1", fake[0]}, {"2", fake[1]}, {"3", fake[2]}, {"tail", "\n"}}},
        {"a comment opened in the header member, closed after the table's spectra",
         {{"Head", head + "<!--\n"}, {"1", fake[0]}, {"2", fake[1]}, {"3", fake[2]},
          {"junk", "-->\n" + real[0] + real[1] + real[2] + rest}}},
        {"a comment opened after the first spectrum, closed after the table's spectra",
         {{"Head", head}, {"1", real[0] + "<!--\n"}, {"2", fake[1]}, {"3", fake[2]},
          {"junk", "-->\n" + real[1] + real[2] + rest}}},
        {"the list and the root closed in the first spectrum member, the table's spectra after them",
         {{"Head", head}, {"1", real[0] + real[1] + real[2] + rest}, {"2", fake[1]}, {"3", fake[2]},
          {"tail", "    </spectrumList>\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const testsupport::igzipfixtures::Igzip crafted = testsupport::igzipfixtures::igzip(c.pieces);
        ASSERT_EQ(tableOf(dir.write("t.mzML.gz", crafted.bytes)).members.size(), 5u);
        const Opened table = openGzip(dir.write("crafted.mzML.gz", crafted.bytes));
        const Opened plain = openGzip(dir.write("plain.mzML.gz", testsupport::gzipfixtures::gzip(crafted.content)));
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomeOf([&] { return table.list().has(i); }), outcomeOf([&] { return plain.list().has(i); }));
            EXPECT_EQ(readingOf(table.list(), i, false), readingOf(plain.list(), i, false));
            EXPECT_EQ(readingOf(table.list(), i, true), readingOf(plain.list(), i, true));
        }
        EXPECT_EQ(outcomeOf([&] { return table.list().size(); }), outcomeOf([&] { return plain.list().size(); }));
        EXPECT_EQ(outcomeOf([&] { return table.list().find("scan=3"); }),
                  outcomeOf([&] { return plain.list().find("scan=3"); }));
        EXPECT_EQ(table.source->memberTable(), nullptr);
    }
}

// Member table and spectrumList count agree on 3 spectra, the content holds 2 or 4: the
// count first answered is the table's, and once a wrong entry sends the list to its scan,
// which finds another count, every answer that needs the index raises a malformed-data
// error naming both counts, in whatever order the spectra are asked for.
TEST(IndexedGzip, ContentWithAnotherCountThanTheTableRaises) {
    struct Case {
        const char* file;
        std::size_t held;
    };
    const Case cases[] = {{"igzip/tiny3.fewer.mzML.gz", 2}, {"igzip/tiny3.more.mzML.gz", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(tableOf(testdataPath(c.file)).members.size(), 5u);
        const std::string message = "[SpectrumList_mzML] The member table of the self-indexed gzip file and the "
                                    "spectrumList count give 3 spectra, while the file holds " +
                                    std::to_string(c.held) + ": the file is damaged.";
        const Opened plainOrder = openGzip(testdataPath(c.file));
        const SpectrumList& list = plainOrder.list();
        EXPECT_EQ(list.size(), 3u);
        EXPECT_EQ(list.spectrum(0, true)->id, "scan=1");
        EXPECT_EQ(list.spectrum(1, true)->id, "scan=2");
        const std::function<void()> asks[] = {
            [&] { list.spectrum(2, true); }, [&] { list.spectrum(0, false); }, [&] { list.spectrumIdentity(1); },
            [&] { list.size(); },            [&] { list.has(0); },             [&] { list.find("scan=1"); },
        };
        for (const auto& ask : asks) {
            EXPECT_EQ(testsupport::messageOfClass<util::malformed_data_error>(ask), message);
        }
        EXPECT_EQ(list.knownSize(), std::nullopt);
        EXPECT_EQ(list.cursor(), nullptr);

        // The last spectrum first, and a lookup by id that the table cannot answer.
        EXPECT_EQ(testsupport::messageOfClass<util::malformed_data_error>(
                      [&] { openGzip(testdataPath(c.file)).list().spectrum(2, false); }),
                  message);
        const Opened byId = openGzip(testdataPath(c.file));
        EXPECT_EQ(byId.list().size(), 3u);
        EXPECT_EQ(testsupport::messageOfClass<util::malformed_data_error>([&] { byId.list().find("no such id"); }),
                  message);
        EXPECT_EQ(testsupport::messageOfClass<util::malformed_data_error>([&] { byId.list().spectrum(0, true); }),
                  message);
    }
}

}  // namespace
