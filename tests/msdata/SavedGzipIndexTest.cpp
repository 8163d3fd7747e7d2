// Documents read from gzip files with a saved-index directory: every spectrum as without
// one, on the open that saves the index and on the next, which takes the mzML scan from it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>
#include <string>

#include "msdata/MSDataFile.hpp"
#include "msdata/index/SavedScan.hpp"
#include "msdata/mzml/Serializer_mzML.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/gzip/gzip_saved_index.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using namespace kavro::msdata;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::util::gzip_index_options;
namespace fs = std::filesystem;

namespace {

// The key under which the mzML spectrum list keeps its scan with the saved index.
const char* const kScanKey = "mzML spectrum scan 1";

void expectSameSpectra(const MSData& expected, const MSData& got) {
    const SpectrumList& a = *expected.run.spectrumListPtr;
    const SpectrumList& b = *got.run.spectrumListPtr;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.spectrumIdentity(i).id, b.spectrumIdentity(i).id);
        EXPECT_EQ(a.find(a.spectrumIdentity(i).id), b.find(a.spectrumIdentity(i).id));
        SpectrumPtr x = a.spectrum(i, true), y = b.spectrum(i, true);
        EXPECT_EQ(x->id, y->id);
        EXPECT_EQ(x->index, y->index);
        EXPECT_EQ(x->sourceFilePosition, y->sourceFilePosition);
        EXPECT_EQ(x->cvParams, y->cvParams);
        ASSERT_EQ(x->binaryDataArrayPtrs.size(), y->binaryDataArrayPtrs.size());
        for (std::size_t k = 0; k < x->binaryDataArrayPtrs.size(); ++k)
            EXPECT_EQ(x->binaryDataArrayPtrs[k]->data, y->binaryDataArrayPtrs[k]->data);
    }
    const ChromatogramListPtr& ca = expected.run.chromatogramListPtr;
    const ChromatogramListPtr& cb = got.run.chromatogramListPtr;
    ASSERT_EQ(ca != nullptr, cb != nullptr);
    ASSERT_GT(a.size() + (ca ? ca->size() : 0), 0u);
    if (!ca) return;
    ASSERT_EQ(ca->size(), cb->size());
    for (std::size_t i = 0; i < ca->size(); ++i) {
        SCOPED_TRACE(i);
        ChromatogramPtr x = ca->chromatogram(i, true), y = cb->chromatogram(i, true);
        EXPECT_EQ(x->id, y->id);
        EXPECT_EQ(x->sourceFilePosition, y->sourceFilePosition);
        EXPECT_EQ(x->cvParams, y->cvParams);
        ASSERT_EQ(x->binaryDataArrayPtrs.size(), y->binaryDataArrayPtrs.size());
        for (std::size_t k = 0; k < x->binaryDataArrayPtrs.size(); ++k)
            EXPECT_EQ(x->binaryDataArrayPtrs[k]->data, y->binaryDataArrayPtrs[k]->data);
    }
}

class SavedGzipIndex : public ::testing::Test {
protected:
    ScratchDir dir;
    gzip_index_options options;

    void SetUp() override { options.savedIndexDir = (dir.path() / "index").string(); }

    std::string savedFileOf(const std::string& file) const {
        return kavro::util::savedIndexPath(options.savedIndexDir, file);
    }
};

// Each reader, the index saved by the first open and used by the next; each gzip file
// keeps the name its reader recognises.
TEST_F(SavedGzipIndex, EverySpectrumReadsAsWithoutIt) {
    for (const char* name : {"LCMS-centroided.mzML", "FileConverter_29_output.mzML", "Spyogenes.chrom.mzML", "MzXMLFile_1.mzXML",
                             "GNPSExport_1_out.mgf", "btdx/compounds.xml"}) {
        SCOPED_TRACE(name);
        const std::string file =
            dir.write(fs::path(name).filename().string(), kavro::testsupport::gzipfixtures::gzip(readBytes(testdataPath(name))));
        MSDataFile plain(file);
        EXPECT_FALSE(fs::exists(options.savedIndexDir));
        {
            MSDataFile first(file, options);
            expectSameSpectra(plain, first);
        }
        ASSERT_TRUE(fs::is_regular_file(savedFileOf(file)));
        MSDataFile again(file, options);
        expectSameSpectra(plain, again);
        fs::remove_all(options.savedIndexDir);
    }
}

TEST_F(SavedGzipIndex, TheScanIsKeptAndADamagedFileFailsAsWithoutIt) {
    // Stored blocks: one changed digit changes one byte of the file and the trailer.
    const std::string bytes = readBytes(testdataPath("LCMS-centroided.mzML"));
    kavro::testsupport::gzipfixtures::GzipOptions stored;
    stored.level = 0;
    const std::string good = kavro::testsupport::gzipfixtures::gzip(bytes, stored);
    const std::string file = dir.write("s.mzML", good);
    {
        // Counting the spectra scans the file, which keeps the scan.
        MSDataFile first(file, options);
        first.run.spectrumListPtr->size();
    }
    {
        const std::optional<std::string> scan = kavro::util::openInputSource(file, options)->findReaderData(kScanKey);
        ASSERT_TRUE(scan);
        EXPECT_GT(scan->size(), 112 * 16u);
    }
    // A digit changed in the middle, in place: the size, the time and both ends stay, so
    // the saved index is taken. Its spans no longer decode to what they did, so the file's
    // own checks decide, as without a saved index: counting the spectra of this file of
    // less than a span raises, as it does without a saved index.
    const std::size_t at = bytes.find("scan start time\" value=\"", bytes.size() / 2) + 24;
    const std::string damaged = kavro::testsupport::gzipfixtures::gzipWithChangedDigit(bytes, at);
    ASSERT_EQ(damaged.size(), good.size());
    const auto written = fs::last_write_time(file);
    kavro::testsupport::writeBytes(file, damaged);
    fs::last_write_time(file, written);
    const std::string message = kavro::testsupport::messageOf([&] {
        MSDataFile first(file);
        first.run.spectrumListPtr->size();
    });
    EXPECT_NE(message.find("CRC mismatch, member 1"), std::string::npos) << message;

    const auto savedAt = fs::last_write_time(savedFileOf(file));
    const std::string reading = kavro::testsupport::messageOf([&] {
        MSDataFile again(file, options);
        for (std::size_t i = 0; i < again.run.spectrumListPtr->size(); ++i) again.run.spectrumListPtr->spectrum(i, true);
    });
    EXPECT_EQ(reading, message);
    // Nothing is saved from a file found damaged.
    EXPECT_EQ(fs::last_write_time(savedFileOf(file)), savedAt);
}

// A saved scan that leads astray (each entry at the next spectrum, as an edit in place
// that keeps the ends of the file could leave it) is found out by the first read, which
// scans again.
TEST_F(SavedGzipIndex, AScanThatLeadsAstrayIsDoneAgain) {
    const std::string file =
        dir.write("a.mzML", kavro::testsupport::gzipfixtures::gzip(readBytes(testdataPath("LCMS-centroided.mzML"))));
    {
        // Counting the spectra scans the file, which keeps the scan.
        MSDataFile first(file, options);
        first.run.spectrumListPtr->size();
    }
    const std::optional<std::string> scan = kavro::util::openInputSource(file, options)->findReaderData(kScanKey);
    ASSERT_TRUE(scan);
    std::int64_t from = 0;
    std::memcpy(&from, scan->data(), sizeof from);
    std::vector<SpectrumIdentity> entries;
    bool namesSourceFile = false;
    ASSERT_TRUE(savedscan::decode(*scan, from, entries, namesSourceFile, std::numeric_limits<std::int64_t>::max(), 11));
    ASSERT_GT(entries.size(), 2u);
    for (std::size_t k = 0; k + 1 < entries.size(); ++k) entries[k].sourceFilePosition = entries[k + 1].sourceFilePosition;
    entries.back().sourceFilePosition += 1;
    kavro::util::openInputSource(file, options)
        ->keepReaderData(kScanKey, savedscan::encode(entries, namesSourceFile, from));
    ASSERT_EQ(*kavro::util::openInputSource(file, options)->findReaderData(kScanKey),
              savedscan::encode(entries, namesSourceFile, from));
    MSDataFile plain(file);
    MSDataFile misled(file, options);
    expectSameSpectra(plain, misled);
}

// Saved scans re-sealed with every checksum right, of each kind a crafted or stale index
// could hold: the entries are confirmed where they are used (each at its element, the
// count by the end of the list after the last one), so every answer is the file's, and
// the index is written again with the file's scan, never with the crafted one.
TEST_F(SavedGzipIndex, CraftedScansGiveTheFilesAnswers) {
    const std::string text = kavro::mzmltest::Document::withSpectra(1200).plain();
    const std::string file = dir.write("run.mzML", kavro::testsupport::gzipfixtures::gzip(text));
    {
        MSDataFile first(file, options);
        first.run.spectrumListPtr->size();  // scans, and keeps the scan
    }
    const std::string good = *kavro::util::openInputSource(file, options)->findReaderData(kScanKey);
    std::int64_t from = 0;
    std::memcpy(&from, good.data(), sizeof from);
    std::vector<SpectrumIdentity> intact;
    bool namesSourceFile = false;
    ASSERT_TRUE(savedscan::decode(good, from, intact, namesSourceFile, static_cast<std::int64_t>(text.size()), 11));
    ASSERT_EQ(intact.size(), 1200u);
    // The saved data as written: from, count, flag, then per entry id, spotID and offset.
    const auto scanOf = [&](std::size_t count, const std::function<void(std::string&)>& entries) {
        std::string out(reinterpret_cast<const char*>(&from), sizeof from);
        const std::uint64_t n = count;
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.push_back(0);
        entries(out);
        return out;
    };
    const auto put = [](std::string& out, const std::string& id, std::int64_t at) {
        const std::uint64_t idSize = id.size(), spotSize = 0;
        out.append(reinterpret_cast<const char*>(&idSize), sizeof idSize);
        out += id;
        out.append(reinterpret_cast<const char*>(&spotSize), sizeof spotSize);
        out.append(reinterpret_cast<const char*>(&at), sizeof at);
    };
    const auto edited = [&](const std::function<void(std::vector<SpectrumIdentity>&)>& edit) {
        std::vector<SpectrumIdentity> e = intact;
        edit(e);
        return savedscan::encode(e, false, from);
    };
    struct Case {
        const char* label;
        std::string scan;
    };
    const Case cases[] = {
        {"the last entry dropped", edited([](auto& e) { e.pop_back(); })},
        {"the first entry dropped", edited([](auto& e) { e.erase(e.begin()); })},
        {"two ids swapped", edited([](auto& e) { std::swap(e[3].id, e[4].id); })},
        {"an id renamed", edited([](auto& e) { e[7].id = "scan=99999"; })},
        {"an entry inside the spectrum before it", edited([](auto& e) { e[600].sourceFilePosition -= 40; })},
        {"an entry at the next spectrum, the last one past the list", edited([](auto& e) {
             for (std::size_t k = 0; k + 1 < e.size(); ++k) e[k].sourceFilePosition = e[k + 1].sourceFilePosition;
             e.back().sourceFilePosition += 1;
         })},
        {"1,000,000 made-up entries among the real ones",
         scanOf(1001200,
                [&](std::string& out) {
                    std::size_t made = 0;
                    for (std::size_t k = 0; k < intact.size(); ++k) {
                        put(out, intact[k].id, intact[k].sourceFilePosition);
                        const std::int64_t room = (k + 1 < intact.size() ? intact[k + 1].sourceFilePosition
                                                                         : static_cast<std::int64_t>(text.size())) -
                                                  intact[k].sourceFilePosition - 40;
                        for (std::int64_t at = 20; at < room && made < 1000000; at += 12, ++made)
                            put(out, "", intact[k].sourceFilePosition + at);
                    }
                })},
    };
    {
        // The file's own scan is taken as it is: the count and the last spectrum inflate
        // the last stretch of the file (checked at open), not all of it, as a scan would.
        const std::shared_ptr<kavro::util::InputSource> source = kavro::util::openInputSource(file, options);
        MSData msd;
        Serializer_mzML::Config config;
        config.indexed = false;  // a document without a trailing index
        config.scanSpectraAtOpen = true;
        Serializer_mzML(config).read(source, msd);
        const SpectrumList& list = *msd.run.spectrumListPtr;
        EXPECT_EQ(list.knownSize(), 1200u);
        EXPECT_EQ(list.spectrum(1199, true)->id, "scan=1200");
        const std::int64_t inflated =
            dynamic_cast<kavro::util::random_access_compressed_streambuf&>(*source->stream()->rdbuf()).inflatedBytes();
        EXPECT_LT(inflated, static_cast<std::int64_t>(text.size()) / 2) << text.size();
    }
    MSDataFile plain(file);
    const SpectrumList& expected = *plain.run.spectrumListPtr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kavro::util::openInputSource(file, options)->keepReaderData(kScanKey, c.scan);
        ASSERT_EQ(*kavro::util::openInputSource(file, options)->findReaderData(kScanKey), c.scan);
        {
            MSDataFile crafted(file, options);
            const SpectrumList& got = *crafted.run.spectrumListPtr;
            // A lookup first, then the count, every identity and every read.
            EXPECT_EQ(got.find("scan=4"), 3u);
            EXPECT_EQ(got.find("scan=8"), 7u);
            EXPECT_EQ(got.size(), 1200u);
            EXPECT_EQ(got.find("scan=99999"), 1200u);
            for (std::size_t i = 0; i < 1200; i += 37) {
                EXPECT_EQ(got.spectrumIdentity(i).id, expected.spectrumIdentity(i).id) << i;
                EXPECT_EQ(got.spectrumIdentity(i).sourceFilePosition, expected.spectrumIdentity(i).sourceFilePosition);
            }
            for (std::size_t i : {std::size_t(0), std::size_t(4), std::size_t(599), std::size_t(600), std::size_t(1199)})
                EXPECT_EQ(kavro::mzmltest::readingOf(got, i, true), kavro::mzmltest::readingOf(expected, i, true)) << i;
        }
        {
            // Counting anew, after the last entry first: the count is the file's too.
            MSDataFile crafted(file, options);
            EXPECT_EQ(kavro::mzmltest::readingOf(*crafted.run.spectrumListPtr, 1199, false),
                      kavro::mzmltest::readingOf(expected, 1199, false));
            EXPECT_EQ(crafted.run.spectrumListPtr->knownSize(), 1200u);
        }
        // What the opens wrote again is the file's scan.
        EXPECT_EQ(*kavro::util::openInputSource(file, options)->findReaderData(kScanKey), good);
    }
}

// The chromatograms' saved scan of a document without a trailing index, crafted: each
// form gives the file's chromatograms (count, lookups, reads), with chromatograms or none.
TEST_F(SavedGzipIndex, CraftedChromatogramScansGiveTheFilesChromatograms) {
    const char* const key = "mzML chromatogram scan 1";
    kavro::mzmltest::Document withChromatograms = kavro::mzmltest::Document::withSpectra(5);
    for (const char* id : {"TIC", "BPC", "SRM 1", "SRM 2"}) withChromatograms.addChromatogram(id);
    kavro::mzmltest::Document without = kavro::mzmltest::Document::withSpectra(5);
    for (const kavro::mzmltest::Document* d : {&withChromatograms, &without}) {
        const bool any = !d->chromatograms.empty();
        SCOPED_TRACE(any ? "with chromatograms" : "without");
        const std::string text = d->plain();
        const std::string file = dir.write(any ? "c.mzML" : "n.mzML", kavro::testsupport::gzipfixtures::gzip(text));
        {
            MSDataFile first(file, options);
            first.run.spectrumListPtr->size();
            first.run.chromatogramListPtr->size();
        }
        const std::string good = *kavro::util::openInputSource(file, options)->findReaderData(key);
        std::vector<ChromatogramIdentity> intact;
        bool unused = false;
        ASSERT_TRUE(savedscan::decode(good, 0, intact, unused, static_cast<std::int64_t>(text.size()), 15));
        ASSERT_EQ(intact.size(), d->chromatograms.size());
        // Made-up entries at the spectra: what a scan of another file could have kept.
        std::vector<ChromatogramIdentity> madeUp;
        std::size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            at = text.find("<spectrum ", at + 1);
            ChromatogramIdentity e;
            e.id = "TIC";
            e.sourceFilePosition = static_cast<std::int64_t>(at);
            madeUp.push_back(e);
        }
        std::vector<std::string> scans = {savedscan::encode(madeUp, false, 0),
                                          savedscan::encode(std::vector<ChromatogramIdentity>(), false, 0)};
        if (any) {
            std::vector<ChromatogramIdentity> e = intact;
            std::swap(e[0].id, e[1].id);
            scans.push_back(savedscan::encode(e, false, 0));
            e = intact;
            e.pop_back();
            scans.push_back(savedscan::encode(e, false, 0));
        }
        MSDataFile plain(file);
        const ChromatogramList& expected = *plain.run.chromatogramListPtr;
        for (const std::string& scan : scans) {
            kavro::util::openInputSource(file, options)->keepReaderData(key, scan);
            MSDataFile crafted(file, options);
            const ChromatogramList& got = *crafted.run.chromatogramListPtr;
            EXPECT_EQ(got.find("TIC"), expected.find("TIC"));
            EXPECT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(got.chromatogramIdentity(i).id, expected.chromatogramIdentity(i).id);
                EXPECT_EQ(got.chromatogram(i, true)->id, expected.chromatogram(i, true)->id);
                EXPECT_EQ(got.find(expected.chromatogramIdentity(i).id), i);
            }
        }
    }
}

}  // namespace
