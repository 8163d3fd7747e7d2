// The mzML spectrum and chromatogram lists: the trailing index and what happens when it
// is missing, broken or wrong; lookups; counts that disagree with the document.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "msdata/mzml/Serializer_mzML.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::mzmltest;
using kavro::testsupport::messageOfClass;
using kavro::testsupport::runtimeErrorOf;

namespace {

// The document read from text, with its lists over an in-memory stream.
std::unique_ptr<MSData> open(const std::string& text, bool indexed) {
    auto msd = std::make_unique<MSData>();
    Serializer_mzML::Config config;
    config.indexed = indexed;
    Serializer_mzML(config).read(streamOf(text), *msd);
    return msd;
}

// Offsets of each spectrum element in text.
std::vector<std::int64_t> offsetsOf(const std::string& text, const std::string& tag = "<spectrum ") {
    std::vector<std::int64_t> result;
    for (std::size_t p = text.find(tag); p != std::string::npos; p = text.find(tag, p + 1))
        result.push_back(static_cast<std::int64_t>(p));
    return result;
}

// Index edit: every idRef becomes "fromIndex" + position, so that ids show which index
// answered.
void markIds(std::vector<IndexEntry>& entries) {
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k].idRef = "fromIndex" + std::to_string(k);
}

// Checks that spectrum k of the list is the k-th spectrum of the test documents.
void expectSpectrum(const SpectrumList& sl, std::size_t k) {
    SCOPED_TRACE("spectrum " + std::to_string(k));
    const SpectrumPtr s = sl.spectrum(k, true);
    EXPECT_EQ(k, s->index);
    EXPECT_EQ("scan=" + std::to_string(k + 1), s->id);
    ASSERT_EQ(2u, s->binaryDataArrayPtrs.size());
    EXPECT_EQ(mzOf(k), s->getMZArray()->data);
    EXPECT_EQ(intensityOf(k), s->getIntensityArray()->data);
}

// ---------------------------------------------------------------------------------
// Trailing index

// An index whose every entry leads to the start tag of its spectrum, with its id and spotID,
// is kept as written: no scan. Each offset here stands one byte early, on the line end
// before its element, which a scan would not give.
TEST(SpectrumListMzML, ConfirmedTrailingIndexIsKeptWithoutScanning) {
    Document d;
    d.addSpectrum("scan=1");
    d.addSpectrum("scan=2", " spotID=\"B2\"");
    d.addSpectrum("scan=3");
    IndexEdits edits;
    edits.spectra = [](std::vector<IndexEntry>& e) {
        for (IndexEntry& entry : e) entry.offset = std::to_string(std::stoll(entry.offset) - 1);
        e[1].spotID = "B2";
    };
    const std::string text = d.indexed(edits);
    const std::vector<std::int64_t> offsets = offsetsOf(text);
    const auto msd = open(text, true);
    const SpectrumList& sl = *msd->run.spectrumListPtr;

    ASSERT_EQ(3u, sl.size());
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ('\n', text[static_cast<std::size_t>(offsets[k]) - 1]);
        const SpectrumIdentity& id = sl.spectrumIdentity(k);
        EXPECT_EQ(k, id.index);
        EXPECT_EQ("scan=" + std::to_string(k + 1), id.id);
        EXPECT_EQ(offsets[k] - 1, id.sourceFilePosition);  // as the index gives it
    }
    EXPECT_EQ("B2", sl.spectrumIdentity(1).spotID);
    EXPECT_EQ(2u, sl.find("scan=3"));
    EXPECT_EQ(3u, sl.find("unknown"));
    for (std::size_t k = 0; k < 3; ++k) expectSpectrum(sl, k);
    EXPECT_EQ(offsets[0] - 1, sl.spectrumIdentity(0).sourceFilePosition);  // reading did not rescan

    // The spectra's references are resolved against the document.
    const SpectrumPtr s = sl.spectrum(0);
    EXPECT_EQ(msd->instrumentConfigurationPtrs.at(0), s->scanList.scans.at(0).instrumentConfigurationPtr);
}

TEST(SpectrumListMzML, UnusableTrailingIndexesFallBackToAScan) {
    const Document d = Document::withSpectra(3);
    const std::string good = d.indexed();
    const std::int64_t middleOfRun = static_cast<std::int64_t>(good.find("<cvParam", good.find("<spectrum ")));
    struct Case {
        std::string name;
        IndexEdits edits;
    };
    std::vector<Case> cases(13);
    cases[0].name = "indexListOffset into the middle of the run";
    cases[0].edits.indexListOffset = std::to_string(middleOfRun);
    cases[1].name = "indexListOffset 0";
    cases[1].edits.indexListOffset = "0";
    cases[2].name = "indexListOffset beyond the end";
    cases[2].edits.indexListOffset = "99999999";
    cases[3].name = "negative indexListOffset";
    cases[3].edits.indexListOffset = "-5";
    cases[4].name = "indexListOffset not within the last 512 bytes";
    cases[4].edits.afterIndex = std::string(600, ' ');
    cases[5].name = "empty indexListOffset";
    cases[5].edits.indexListOffset = "<!-- none -->";
    cases[6].name = "no spectrum index";
    // Entries that do not lead to their own spectrum, as a scan would find it.
    cases[7].name = "offsets swapped";
    cases[7].edits.spectra = [](std::vector<IndexEntry>& e) { std::swap(e[0].offset, e[1].offset); };
    cases[8].name = "idRefs swapped";
    cases[8].edits.spectra = [](std::vector<IndexEntry>& e) { std::swap(e[1].idRef, e[2].idRef); };
    cases[9].name = "idRefs of other spectra";
    cases[9].edits.spectra = markIds;
    cases[10].name = "a spotID the spectrum does not have";
    cases[10].edits.spectra = [](std::vector<IndexEntry>& e) { e[1].spotID = "B2"; };
    cases[11].name = "fewer entries than spectra";
    cases[11].edits.spectra = [](std::vector<IndexEntry>& e) { e.pop_back(); };
    cases[12].name = "offsets that are no numbers";
    cases[12].edits.spectra = [](std::vector<IndexEntry>& e) { e[1].offset = "12x"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = d.indexed(c.edits);
        if (c.name == "no spectrum index") text.replace(text.find("<index name=\"spectrum\""), 22, "<index name=\"other\"   ");
        const std::vector<std::int64_t> offsets = offsetsOf(text);
        const auto msd = open(text, true);
        const SpectrumList& sl = *msd->run.spectrumListPtr;
        ASSERT_EQ(3u, sl.size());
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ("scan=" + std::to_string(k + 1), sl.spectrumIdentity(k).id);
            EXPECT_EQ(offsets[k], sl.spectrumIdentity(k).sourceFilePosition);
            EXPECT_EQ(k, sl.find("scan=" + std::to_string(k + 1)));
        }
        EXPECT_EQ(IndexList(), sl.findSpotID("B2"));
        for (std::size_t k = 0; k < 3; ++k) expectSpectrum(sl, k);
    }
}

// A plain file's trailing index is confirmed entry by entry where it is used: whatever is
// asked first, one wrong entry (the last, which a read of the first spectra never meets)
// gives the answers a scan gives, and a right index gives them without a scan.
TEST(SpectrumListMzML, TrailingIndexEntriesAreConfirmedWhereverTheyAreAskedFirst) {
    Document d;
    d.addSpectrum("scan=1");
    d.addSpectrum("scan=2", " spotID=\"B2\"");
    d.addSpectrum("scan=3");
    const struct Edit {
        const char* name;
        std::function<void(IndexEntry&)> last;
    } edits[] = {
        {"right index", [](IndexEntry&) {}},
        {"last idRef wrong", [](IndexEntry& e) { e.idRef = "fromIndex"; }},
        {"last offset inside its start tag", [](IndexEntry& e) { e.offset = std::to_string(std::stoll(e.offset) + 1); }},
        {"last spotID wrong", [](IndexEntry& e) { e.spotID = "Z"; }},
    };
    const struct Question {
        const char* name;
        std::function<void(const SpectrumList&)> ask;
    } questions[] = {
        {"find a listed id", [](const SpectrumList& sl) { EXPECT_EQ(2u, sl.find("scan=3")); }},
        {"find an unlisted id", [](const SpectrumList& sl) { EXPECT_EQ(3u, sl.find("fromIndex")); }},
        {"find a spotID", [](const SpectrumList& sl) { EXPECT_EQ(IndexList{1}, sl.findSpotID("B2")); }},
        {"source files named", [](const SpectrumList& sl) { EXPECT_FALSE(sl.mayNameSourceFiles()); }},
        {"read the last spectrum", [](const SpectrumList& sl) { expectSpectrum(sl, 2); }},
        {"size", [](const SpectrumList& sl) { EXPECT_EQ(3u, sl.size()); }},
    };
    for (const Edit& edit : edits) {
        IndexEdits indexEdits;
        indexEdits.spectra = [&edit](std::vector<IndexEntry>& e) {
            e[1].spotID = "B2";
            edit.last(e.back());
        };
        const std::string text = d.indexed(indexEdits);
        const std::vector<std::int64_t> offsets = offsetsOf(text);
        for (const Question& question : questions) {
            SCOPED_TRACE(std::string(edit.name) + ", first: " + question.name);
            const auto msd = open(text, true);
            const SpectrumList& sl = *msd->run.spectrumListPtr;
            question.ask(sl);
            ASSERT_EQ(3u, sl.size());
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ("scan=" + std::to_string(k + 1), sl.spectrumIdentity(k).id);
                EXPECT_EQ(offsets[k], sl.spectrumIdentity(k).sourceFilePosition);
            }
            EXPECT_EQ("B2", sl.spectrumIdentity(1).spotID);
            EXPECT_EQ(3u, sl.find("fromIndex"));
            EXPECT_EQ(IndexList{1}, sl.findSpotID("B2"));
            EXPECT_FALSE(sl.mayNameSourceFiles());
            for (std::size_t k = 0; k < 3; ++k) expectSpectrum(sl, k);
        }
    }
}

TEST(SpectrumListMzML, ShortFilesAreScanned) {
    // Shorter than the 512 bytes the index is looked for in.
    std::string text =
        "<?xml version=\"1.0\"?><indexedmzML><mzML><run id=\"r\"><spectrumList count=\"1\">"
        "<spectrum index=\"0\" id=\"a\" defaultArrayLength=\"0\"/></spectrumList></run></mzML>"
        "<indexList count=\"1\"><index name=\"spectrum\"><offset idRef=\"fromIndex\">OFFSET</offset></index>"
        "</indexList><indexListOffset>LIST</indexListOffset></indexedmzML>";
    text.replace(text.find("OFFSET"), 6, std::to_string(text.find("<spectrum ")));
    text.replace(text.find("LIST"), 4, std::to_string(text.find("<indexList")));
    ASSERT_LT(text.size(), 512u);
    const auto msd = open(text, true);
    EXPECT_EQ("a", msd->run.spectrumListPtr->spectrumIdentity(0).id);
}

TEST(SpectrumListMzML, NonNumericOffsetsOfTheIndexListOrChromatograms) {
    // The offset of the index and the chromatogram offsets are read when the chromatogram
    // list is first asked.
    Document d = Document::withSpectra(2);
    IndexEdits badList;
    badList.indexListOffset = "abc";
    EXPECT_THROW(open(d.indexed(badList), true)->run.chromatogramListPtr->size(), boost::bad_lexical_cast);
    d.addChromatogram("TIC");
    IndexEdits badChromatogram;
    badChromatogram.chromatograms = [](std::vector<IndexEntry>& e) { e[0].offset = "x"; };
    EXPECT_THROW(open(d.indexed(badChromatogram), true)->run.chromatogramListPtr->size(), boost::bad_lexical_cast);
}

// ---------------------------------------------------------------------------------
// Reads that land on the wrong element, and errors inside the right one

TEST(SpectrumListMzML, OffsetsOutsideTheFileAreRescanned) {
    const Document d = Document::withSpectra(2);
    const std::string justPastTheEnd = std::to_string(d.indexed().size() + 5);
    for (const std::string offset : {"999999", "-1", justPastTheEnd.c_str()}) {
        SCOPED_TRACE(offset);
        IndexEdits edits;
        edits.spectra = [&offset](std::vector<IndexEntry>& e) { e[1].offset = offset; };
        const auto msd = open(d.indexed(edits), true);
        expectSpectrum(*msd->run.spectrumListPtr, 0);  // leaves the stream short of the bad offset
        expectSpectrum(*msd->run.spectrumListPtr, 1);
    }
}

TEST(SpectrumListMzML, AnErrorInsideTheRightSpectrumReachesTheCallerWithoutARescan) {
    Document d = Document::withSpectra(2);
    // Spectrum 1 with an encoded length that does not fit its text.
    const std::size_t at = d.spectra[1].find("encodedLength=\"") + 15;
    d.spectra[1].replace(at, d.spectra[1].find('"', at) - at, "1");
    const auto msd = open(d.indexed(), true);
    const SpectrumList& sl = *msd->run.spectrumListPtr;
    EXPECT_EQ("[IO::HandlerBinaryDataArray] Encoded lengths differ.", runtimeErrorOf([&] { sl.spectrum(1, true); }));
    EXPECT_EQ(2u, sl.size());
    EXPECT_EQ("scan=2", sl.spectrum(1, false)->id);  // the header is fine

    // Without an index the error is the same.
    const auto plain = open(d.plain(), false);
    EXPECT_EQ("[IO::HandlerBinaryDataArray] Encoded lengths differ.",
              runtimeErrorOf([&] { plain->run.spectrumListPtr->spectrum(1, true); }));
}

// ---------------------------------------------------------------------------------
// Counts

// The count attribute only checks the trailing index: the list holds the spectra present,
// from its first answer on, whatever the attribute says.
TEST(SpectrumListMzML, CountIsTheSpectraPresent) {
    const char* const attributes[] = {
        "count=\"5\"", "count=\"1\"", "defaultArrayLength=\"0\"" /* no count */, "count=\"4000000000\"",
        "count=\"-1\"", "count=\"many\"",
    };
    for (const char* attribute : attributes) {
        for (bool indexed : {true, false}) {
            SCOPED_TRACE(std::string(attribute) + (indexed ? ", indexed" : ", plain"));
            Document d = Document::withSpectra(3);
            d.spectrumListAttributes = attribute;
            const auto msd = open(indexed ? d.indexed() : d.plain(), indexed);
            const SpectrumList& sl = *msd->run.spectrumListPtr;
            EXPECT_EQ(3u, sl.size());
            EXPECT_FALSE(sl.empty());
            EXPECT_EQ("[SpectrumList_mzML::spectrumIdentity()] Index out of bounds.",
                      messageOfClass<std::out_of_range>([&] { sl.spectrumIdentity(3); }));
            EXPECT_EQ("[SpectrumList_mzML::spectrum()] Index out of bounds.",
                      messageOfClass<std::out_of_range>([&] { sl.spectrum(3); }));
            EXPECT_EQ(3u, sl.find("unknown"));
            EXPECT_EQ(2u, sl.find("scan=3"));
            for (std::size_t k = 0; k < 3; ++k) expectSpectrum(sl, k);
            EXPECT_EQ(3u, sl.size());
        }
    }
}

// A file cut short inside a spectrum: the spectra before it are served, the cut one is
// found and raises on the read that needs its missing rest, and the count raises, for the
// plain and the indexed document (whose trailing index went with the cut).
TEST(SpectrumListMzML, CutInsideASpectrum) {
    const Document d = Document::withSpectra(3);
    const std::string message = "[SpectrumList_mzML::spectrum()] The file ends inside spectrum 2: it is cut short.";
    const std::string countMessage = "[SpectrumList_mzML] The file ends before its spectrumList is closed: 3 spectra "
                                     "declared, 3 found; it is cut short.";
    for (bool indexed : {true, false}) {
        const std::string text = indexed ? d.indexed() : d.plain();
        const std::size_t third = static_cast<std::size_t>(offsetsOf(text)[2]);
        const std::size_t intensities = text.find("<binary>", text.find("MS:1000515", third));
        const std::size_t end = text.find("</spectrum>", third);
        // Wherever the cut falls, both reads raise: the one without the arrays too, which
        // stops at the first array but must not serve a spectrum that lost its rest.
        const struct {
            std::string where;
            std::size_t at;
        } cuts[] = {
            {"inside the text of its intensities", intensities + 12},
            {"inside a start tag of its header", text.find("<cvParam", third) + 5},
            {"between two tags of its arrays", text.find("</binaryDataArray>", third)},
            {"just before its end tag", end},
            {"inside its end tag", end + 5},
            {"before the '>' of its end tag", end + std::string("</spectrum").size()},
        };
        for (const auto& c : cuts) {
            SCOPED_TRACE(std::string(indexed ? "indexed, " : "plain, ") + c.where);
            const auto msd = open(text.substr(0, c.at), indexed);
            const SpectrumList& sl = *msd->run.spectrumListPtr;
            EXPECT_EQ(countMessage, runtimeErrorOf([&] { sl.size(); }));
            EXPECT_EQ("scan=3", sl.spectrumIdentity(2).id);
            EXPECT_EQ(message, runtimeErrorOf([&] { sl.spectrum(2, true); }));
            EXPECT_EQ(message, runtimeErrorOf([&] { sl.spectrum(2, false); }));
            expectSpectrum(sl, 0);
            expectSpectrum(sl, 1);
            EXPECT_EQ(countMessage, runtimeErrorOf([&] { sl.size(); }));
        }
    }
}

// A document that ends between two spectra (or inside the spectrumList end tag), with no
// closing tags: the spectra before the end are served, and whatever reaches the end (the
// count, the next spectrum, a lookup that finds nothing) raises, naming the spectra
// declared and found. A whole document whose count attribute is wrong raises nothing.
TEST(SpectrumListMzML, CutBetweenSpectra) {
    Document d = Document::withSpectra(5);
    const std::string whole = d.plain();
    const std::vector<std::int64_t> offsets = offsetsOf(whole);
    const std::size_t listEnd = whole.find("</spectrumList>");
    const auto cutText = [&](std::size_t at) { return whole.substr(0, at); };
    const struct {
        const char* name;
        std::string text;
        std::size_t found;
        std::string declared;
    } cases[] = {
        {"after the end tag of spectrum 2", cutText(static_cast<std::size_t>(offsets[3])), 3, "5 spectra declared"},
        {"right after '</spectrum>'", cutText(static_cast<std::size_t>(offsets[3]) - 1), 3, "5 spectra declared"},
        {"inside the list's end tag", cutText(listEnd + 8), 5, "5 spectra declared"},
        {"right after the list's start tag", cutText(static_cast<std::size_t>(offsets[0])), 0, "5 spectra declared"},
        {"declaring no count",
         [&] {
             Document n = d;
             n.spectrumListAttributes = "id=\"list\"";
             const std::string t = n.plain();
             return t.substr(0, static_cast<std::size_t>(offsetsOf(t)[2]));
         }(),
         2, "no count declared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = "[SpectrumList_mzML] The file ends before its spectrumList is closed: " +
                                    c.declared + ", " + std::to_string(c.found) + " found; it is cut short.";
        const auto msd = open(c.text, false);
        const SpectrumList& sl = *msd->run.spectrumListPtr;
        for (std::size_t k = 0; k < c.found; ++k) {
            EXPECT_TRUE(sl.has(k));
            expectSpectrum(sl, k);
        }
        EXPECT_EQ(message, runtimeErrorOf([&] { sl.has(c.found); }));
        EXPECT_EQ(message, runtimeErrorOf([&] { sl.spectrum(c.found, false); }));
        EXPECT_EQ(message, runtimeErrorOf([&] { sl.spectrumIdentity(c.found + 3); }));
        EXPECT_EQ(message, runtimeErrorOf([&] { sl.size(); }));
        EXPECT_EQ(message, runtimeErrorOf([&] { sl.find("scan=99"); }));
        EXPECT_EQ(sl.knownSize(), std::nullopt);
        if (c.found > 0) {
            EXPECT_EQ(0u, sl.find("scan=1"));
        }
        try {
            sl.size();
            ADD_FAILURE() << "no failure";
        } catch (const util::malformed_data_error& raised) {
            EXPECT_EQ(raised.offset(), static_cast<std::int64_t>(c.text.size()));  // where the file ends
        }
    }
    // Whole, with a count attribute of 9 or 2: the spectra present, no failure.
    for (const char* count : {"count=\"9\"", "count=\"2\""}) {
        SCOPED_TRACE(count);
        d.spectrumListAttributes = count;
        const auto msd = open(d.plain(), false);
        EXPECT_EQ(5u, msd->run.spectrumListPtr->size());
        EXPECT_FALSE(msd->run.spectrumListPtr->has(5));
    }
}

// A run cut down to spectra whose index attributes do not count from 0 (one spectrum left
// of a large run): the spectra present are served in file order.
TEST(SpectrumListMzML, FewSpectraOfALargeRun) {
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        Document d;
        d.spectra = {spectrumElement(7, "scan=8"), spectrumElement(9, "scan=10")};
        d.spectrumIds = {"scan=8", "scan=10"};
        d.spectrumListAttributes = "count=\"250675\"";
        const auto msd = open(indexed ? d.indexed() : d.plain(), indexed);
        const SpectrumList& sl = *msd->run.spectrumListPtr;
        EXPECT_EQ("scan=8", sl.spectrum(0, true)->id);
        EXPECT_EQ(2u, sl.size());
        const SpectrumPtr second = sl.spectrum(1, true);
        EXPECT_EQ("scan=10", second->id);
        EXPECT_EQ(mzOf(9), second->getMZArray()->data);
        EXPECT_EQ(1u, sl.find("scan=10"));
    }
}

// A stream that counts the seeks to where a scan of the spectra begins (its start, or
// its spectrumList start tag once the header read has found it), and among them those to
// its start, where the header is read.
class SeekCountingBuf : public std::stringbuf {
public:
    explicit SeekCountingBuf(const std::string& text)
        : std::stringbuf(text, std::ios_base::in),
          spectrumList_(static_cast<off_type>(text.find("<spectrumList"))) {}
    int seeksToStart = 0;  // to offset 0 or to the spectrumList start tag
    int seeksToZero = 0;   // to offset 0

protected:
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        count(off_type(pos));
        return std::stringbuf::seekpos(pos, which);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (dir == std::ios_base::beg) count(off);
        return std::stringbuf::seekoff(off, dir, which);
    }

private:
    void count(off_type offset) {
        if (offset == 0) ++seeksToZero;
        if (offset == 0 || offset == spectrumList_) ++seeksToStart;
    }

    const off_type spectrumList_;
};

// A stream over text that counts its seeks.
std::shared_ptr<std::istream> countingStream(const std::shared_ptr<SeekCountingBuf>& buf) {
    return std::shared_ptr<std::istream>(new std::istream(buf.get()), [buf](std::istream* p) { delete p; });
}

// Spectra whose index attributes never match their positions are found by one scan; later
// reads trust the scanned entries instead of scanning the whole stream again each time.
TEST(SpectrumListMzML, ScannedEntriesAreNotRescannedOnEveryRead) {
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        Document d;
        d.spectra = {spectrumElement(7, "scan=8"), spectrumElement(9, "scan=10")};
        d.spectrumIds = {"scan=8", "scan=10"};
        d.spectrumListAttributes = "count=\"250675\"";
        const std::string text = indexed ? d.indexed() : d.plain();
        auto buf = std::make_shared<SeekCountingBuf>(text);
        auto stream = countingStream(buf);
        MSData msd;
        Serializer_mzML::Config config;
        config.indexed = indexed;
        Serializer_mzML(config).read(stream, msd);
        const SpectrumList& sl = *msd.run.spectrumListPtr;
        EXPECT_EQ("scan=8", sl.spectrum(0, true)->id);
        const int afterFirstRead = buf->seeksToStart;
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ("scan=8", sl.spectrum(0, true)->id);
            EXPECT_EQ("scan=10", sl.spectrum(1, true)->id);
        }
        EXPECT_EQ(afterFirstRead, buf->seeksToStart);
    }
}

// Open reads the header once: the spectrum list takes the declared count from the header
// read, for its check of the trailing index, and starts its scan at the spectrumList
// start tag that read found, whether it reads the trailing index or scans at open.
TEST(SpectrumListMzML, OpenReadsTheHeaderOnce) {
    for (bool scanAtOpen : {false, true}) {
        SCOPED_TRACE(scanAtOpen ? "scanned at open" : "trailing index");
        const std::string text = Document::withSpectra(3).indexed();
        const std::vector<std::int64_t> offsets = offsetsOf(text);
        auto buf = std::make_shared<SeekCountingBuf>(text);
        MSData msd;
        Serializer_mzML::Config config;
        config.indexed = true;
        config.scanSpectraAtOpen = scanAtOpen;
        Serializer_mzML(config).read(countingStream(buf), msd);
        const SpectrumList& sl = *msd.run.spectrumListPtr;
        ASSERT_EQ(3u, sl.size());
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(offsets[k], sl.spectrumIdentity(k).sourceFilePosition);
            expectSpectrum(sl, k);
        }
        EXPECT_EQ(1, buf->seeksToZero);
        EXPECT_EQ(scanAtOpen ? 2 : 1, buf->seeksToStart);
    }
}

TEST(SpectrumListMzML, PlainDocumentCountsItsSpectraAfterTheChromatogramScan) {
    // The chromatogram scan at creation runs to the end of a document without
    // chromatogram list; the spectrum count is read after it.
    const auto msd = open(Document::withSpectra(3).plain(), false);
    EXPECT_EQ(0u, msd->run.chromatogramListPtr->size());
    EXPECT_EQ(3u, msd->run.spectrumListPtr->size());
    expectSpectrum(*msd->run.spectrumListPtr, 1);
}

// ---------------------------------------------------------------------------------
// Lookups

TEST(SpectrumListMzML, FindAndSpotIds) {
    Document d;
    d.addSpectrum("a", " spotID=\"A1\"");
    d.addSpectrum("dup");
    d.addSpectrum("b", " spotID=\"A1\"");
    d.addSpectrum("dup", " spotID=\"A1\"");
    d.addSpectrum("c", " spotID=\"B7\"");
    IndexEdits withSpots;
    withSpots.spectra = [](std::vector<IndexEntry>& e) {
        for (std::size_t k : {0, 2, 3}) e[k].spotID = "A1";
        e[4].spotID = "B7";
    };
    const std::pair<std::string, bool> kinds[] = {{d.indexed(withSpots), true}, {d.plain(), false}};
    for (const auto& [text, indexed] : kinds) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        const auto msd = open(text, indexed);
        const SpectrumList& sl = *msd->run.spectrumListPtr;
        EXPECT_EQ(5u, sl.find("unknown"));
        EXPECT_EQ(3u, sl.find("dup"));  // the later of two
        EXPECT_EQ(0u, sl.find("a"));
        EXPECT_EQ((IndexList{0, 2, 3}), sl.findSpotID("A1"));
        EXPECT_EQ((IndexList{4}), sl.findSpotID("B7"));
        EXPECT_EQ(IndexList(), sl.findSpotID("none"));
        EXPECT_EQ(IndexList(), sl.findSpotID(""));
        EXPECT_EQ("A1", sl.spectrumIdentity(2).spotID);
        EXPECT_EQ("[SpectrumList_mzML::spectrumIdentity()] Index out of bounds.",
                  messageOfClass<std::out_of_range>([&] { sl.spectrumIdentity(5); }));
        EXPECT_EQ("[SpectrumList_mzML::spectrum()] Index out of bounds.",
                  messageOfClass<std::out_of_range>([&] { sl.spectrum(5); }));
    }
}

TEST(SpectrumListMzML, LazyStepsRunOnceAcrossThreads) {
    const auto msd = open(Document::withSpectra(20).indexed(), true);
    const SpectrumList& sl = *msd->run.spectrumListPtr;
    std::atomic<int> wrong(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sl, &wrong] {
            for (std::size_t k = 0; k < 20; ++k)
                if (sl.size() != 20 || sl.spectrumIdentity(k).id != "scan=" + std::to_string(k + 1)) ++wrong;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, wrong.load());
}

TEST(SpectrumListMzML, Mzml10DocumentsReadTheirNativeIds) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<mzML xsi:schemaLocation=\"http://psi.hupo.org/schema_revision/mzML_1.0.0 "
        "mzML1.0.0.xsd\" version=\"1.0\"><run id=\"r\"><spectrumList count=\"2\">"
        "<spectrum index=\"0\" id=\"S1\" nativeID=\"17\" defaultArrayLength=\"0\"><spectrumDescription>"
        "<acquisitionList count=\"1\"><acquisition spectrumRef=\"x\"/></acquisitionList></spectrumDescription>"
        "</spectrum>"
        "<spectrum index=\"1\" id=\"S2\" defaultArrayLength=\"0\"/>"
        "</spectrumList></run></mzML>";
    const auto msd = open(text, false);
    const SpectrumList& sl = *msd->run.spectrumListPtr;
    const SpectrumPtr s = sl.spectrum(0);
    EXPECT_EQ("scan=17", s->id);
    EXPECT_EQ("x", s->scanList.scans.at(0).spectrumID);
    EXPECT_EQ("S2", sl.spectrum(1)->id);
    // The index holds the id attribute as written.
    EXPECT_EQ("S1", sl.spectrumIdentity(0).id);
}

// ---------------------------------------------------------------------------------
// Chromatograms

TEST(ChromatogramListMzML, IndexFromTheTrailingIndexOrAScan) {
    Document d = Document::withSpectra(1);
    d.addChromatogram("TIC");
    d.addChromatogram("SRM 1");
    d.addChromatogram("SRM 2");
    IndexEdits swapped;
    swapped.chromatograms = [](std::vector<IndexEntry>& e) {
        for (std::size_t k = 0; k < e.size(); ++k) e[k].idRef = "fromIndex" + std::to_string(k);
        std::swap(e[0].offset, e[2].offset);
    };
    IndexEdits noChromatogramIndex;
    noChromatogramIndex.chromatogramIndex = false;
    struct Case {
        std::string name;
        std::string text;
        bool indexed;
        std::size_t size;
        std::string id0;  // identity of entry 0 at creation
    } cases[] = {
        {"indexed", d.indexed(), true, 3, "TIC"},
        {"plain", d.plain(), false, 3, "TIC"},
        {"swapped offsets", d.indexed(swapped), true, 3, "fromIndex0"},
        {"no chromatogram index", d.indexed(noChromatogramIndex), true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& text = c.text;
        const std::vector<std::int64_t> offsets = offsetsOf(text, "<chromatogram ");
        const auto msd = open(text, c.indexed);
        EXPECT_EQ(1u, msd->run.spectrumListPtr->size());  // spectra are unaffected
        expectSpectrum(*msd->run.spectrumListPtr, 0);
        const ChromatogramList& cl = *msd->run.chromatogramListPtr;
        ASSERT_EQ(c.size, cl.size());
        EXPECT_EQ("[ChromatogramList_mzML::chromatogramIdentity()] Index out of bounds.",
                  messageOfClass<std::out_of_range>([&] { cl.chromatogramIdentity(c.size); }));
        EXPECT_EQ("[ChromatogramList_mzML::chromatogram()] Index out of bounds.",
                  messageOfClass<std::out_of_range>([&] { cl.chromatogram(c.size); }));
        if (c.size == 0) continue;
        EXPECT_EQ(c.id0, cl.chromatogramIdentity(0).id);
        for (std::size_t k : {0, 2, 1}) {
            const ChromatogramPtr ch = cl.chromatogram(k, true);
            EXPECT_EQ(k, ch->index);
            EXPECT_EQ(d.chromatogramIds[k], ch->id);
            EXPECT_EQ(offsets[k], ch->sourceFilePosition);
            EXPECT_EQ((std::vector<double>{1000.0 * (k + 1), 1000.0 * (k + 1) + 1, 1000.0 * (k + 1) + 2}),
                      ch->binaryDataArrayPtrs.at(1)->data);
        }
        EXPECT_EQ(1u, cl.find("SRM 1"));  // the swapped case has rebuilt its index by now
        EXPECT_EQ(3u, cl.find("unknown"));
    }
}

}  // namespace
