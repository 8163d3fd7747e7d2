// mzXML spectrum list over documents held in memory: stored index and scanning, scan
// attributes, precursors, peaks, the precursor search and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "msdata/model/MSData.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"
#include "tests/msdata/mzxml/MzXMLFixtures.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::mzxmltest;

namespace {

// A document whose native ids are "scan=<scan number>".
MSData scanNumberDocument() {
    // Builds a document with a single source file tagged with the scan-number-only native-id
    // format. Tests that pass MSData() instead get a document with no known format, so ids fall
    // back to the reader's own rules.
    MSData msd;
    auto sourceFile = std::make_shared<SourceFile>("run.mzXML", "run.mzXML", "file:///data");
    sourceFile->set(cv::MS_scan_number_only_nativeID_format);
    msd.fileDescription.sourceFilePtrs.push_back(sourceFile);
    return msd;
}

// Holds the stream, the document and the list built over them as members of one object, so all
// three last as long as the test's MemoryList. The stream and msd are declared before list, so
// they are already constructed when the constructor body calls create.
struct MemoryList {
    std::shared_ptr<std::istringstream> stream;
    MSData msd;
    SpectrumListPtr list;

    // indexed selects the stored index (create may then raise index_not_found). With false, the
    // document is scanned from the start. Tests that need the no-format fallbacks pass MSData() as
    // document.
    MemoryList(const std::string& text, bool indexed, MSData document = scanNumberDocument())
        : stream(std::make_shared<std::istringstream>(text)), msd(std::move(document)) {
        list = SpectrumList_mzXML::create(kavro::util::InputSource::over(stream), msd, indexed);
    }
};

// Wraps one scan element in an unindexed document with an empty header. It checks that exactly one
// entry was found and returns that spectrum after the MemoryList is gone. getBinaryData false
// reads only the header, which the scan-attribute tests use.
SpectrumPtr onlySpectrum(const std::string& scan, bool getBinaryData = true, MSData msd = scanNumberDocument()) {
    MemoryList m(mzXMLDocument("", {scan}, false), false, std::move(msd));
    EXPECT_EQ(1u, m.list->size());
    return m.list->spectrum(0, getBinaryData);
}

// Turns the outcome of f into a string, so one EXPECT_EQ can tell an index_not_found from every
// other failure. bad_lexical_cast derives from std::bad_cast, so its handler must come before the
// std::exception one or it would print the cast's own text. If f returns normally, the result is
// "(no exception)".
template <typename F>
std::string indexNotFoundMessage(F f) {
    try {
        f();
    } catch (const SpectrumList_mzXML::index_not_found& e) {
        return e.what();
    } catch (const boost::bad_lexical_cast&) {
        return "other exception: bad cast";
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "(no exception)";
}

// Copies the m/z values out of the spectrum's array. With getBinaryData false the array still
// exists but is empty, as WithoutBinaryDataOrPeaksTheArraysAreEmpty checks.
std::vector<double> mzs(const Spectrum& s) { return s.getMZArray()->data; }
std::vector<double> intensities(const Spectrum& s) { return s.getIntensityArray()->data; }

// at(0) throws std::out_of_range on a spectrum with no scans, instead of reading past the vector.
const Scan& firstScan(const Spectrum& s) { return s.scanList.scans.at(0); }

// Padding that pushes the index out of the last 512 bytes of a document.
std::string longTail() { return "<!--" + std::string(600, 'x') + "-->"; }

// Header text that makes a small document longer than 512 bytes.
std::string padding() { return "  " + longTail() + "\n"; }

// sizeof kClosing counts the terminating NUL, so sizeof kClosing - 1 is the 9 characters of
// "</mzXML>\n". The trimming code below removes exactly that many bytes.
const char kClosing[] = "</mzXML>\n";

// A document of one scan padded past 512 bytes, without its closing tag: tests append
// an index and kClosing.
std::string openDocument() {
    // padding() puts more than 512 bytes in the header, so the index-seeking code has a long
    // enough document. Tests append their own index tail after the result.
    const std::string doc =
        mzXMLDocument(padding(), {scanElement("num=\"1\" peaksCount=\"0\"")}, false);
    // Relies on the unindexed document ending in kClosing: cutting 9 bytes leaves the text open
    // for an index and indexOffset to follow.
    return doc.substr(0, doc.size() - (sizeof kClosing - 1));
}

}  // namespace

// ---------------------------------------------------------------------------------
// Index

TEST(SpectrumListMzXML, StoredIndexGivesIdsAndOffsets) {
    std::vector<std::int64_t> offsets;
    // The ids {"7", "9"} go into the stored index, and offsets receives the positions of the two
    // scans, which the test compares with sourceFilePosition.
    const std::string doc = mzXMLDocument(
        padding(), {scanElement("num=\"7\" msLevel=\"1\" peaksCount=\"0\""), scanElement("num=\"9\" msLevel=\"2\" peaksCount=\"0\"")},
        true, {"7", "9"}, &offsets);
    MemoryList m(doc, true);
    ASSERT_EQ(2u, m.list->size());
    EXPECT_EQ("scan=7", m.list->spectrumIdentity(0).id);
    EXPECT_EQ("scan=9", m.list->spectrumIdentity(1).id);
    EXPECT_EQ(offsets[0], m.list->spectrumIdentity(0).sourceFilePosition);
    EXPECT_EQ(offsets[1], m.list->spectrumIdentity(1).sourceFilePosition);
    // The scan elements carry no MALDI spot, so spotID stays empty.
    EXPECT_EQ("", m.list->spectrumIdentity(1).spotID);
    EXPECT_EQ(1u, m.list->spectrumIdentity(1).index);
    // find returns the position of a known id. For an id that is not listed it returns size(),
    // here 2.
    EXPECT_EQ(1u, m.list->find("scan=9"));
    EXPECT_EQ(2u, m.list->find("scan=8"));
    EXPECT_EQ("scan=9", m.list->spectrum(1)->id);
}

TEST(SpectrumListMzXML, StoredIndexIsTrustedOverTheDocument) {
    // The index lists only the second scan: the list holds that one entry.
    std::vector<std::int64_t> offsets;
    std::string doc = mzXMLDocument(padding(), {scanElement("num=\"1\" peaksCount=\"0\""), scanElement("num=\"2\" peaksCount=\"0\"")},
                                    false, {}, &offsets);
    // Strips kClosing so the hand-written index can follow the last scan.
    doc.resize(doc.size() - (sizeof kClosing - 1));
    // indexStart is the byte where the index element will begin. indexOffset points there, so the
    // reader seeks straight to it.
    const std::size_t indexStart = doc.size();
    // Only scan 2 is listed, with the offset recorded for it by the fixture. The list built from
    // this index has one entry even though the document holds two scans.
    doc += "<index name=\"scan\"><offset id=\"2\">" + std::to_string(offsets[1]) + "</offset></index>\n";
    doc += "<indexOffset>" + std::to_string(indexStart) + "</indexOffset>\n</mzXML>\n";
    MemoryList m(doc, true);
    ASSERT_EQ(1u, m.list->size());
    EXPECT_EQ("scan=2", m.list->spectrum(0)->id);
    // Unindexed, the same document is scanned.
    MemoryList scanned(doc, false);
    // Scanning ignores the index element and finds both scan elements.
    EXPECT_EQ(2u, scanned.list->size());
}

TEST(SpectrumListMzXML, WithoutKnownFormatIndexIdsAndSpectrumIdsFollowTheirOwnFallbacks) {
    const std::string doc = mzXMLDocument(
        padding(), {scanElement("num=\"7\" peaksCount=\"0\""), scanElement("num=\"9\" peaksCount=\"0\"")}, true, {"7", "9"});
    // With no native-id format the stored index yields "scan=" plus the offset's id attribute,
    // while the spectrum read from position 0 is named by position plus one. The two therefore
    // disagree: "scan=7" against "scan=1".
    MemoryList m(doc, true, MSData());
    EXPECT_EQ("scan=7", m.list->spectrumIdentity(0).id);  // the offset's id attribute
    EXPECT_EQ("scan=1", m.list->spectrum(0)->id);         // position + 1
    // Scanning without a format also numbers by position: entry 1 becomes "scan=2" although its
    // num is 9.
    MemoryList scanned(doc, false, MSData());
    EXPECT_EQ("scan=2", scanned.list->spectrumIdentity(1).id);
}

TEST(SpectrumListMzXML, DocumentWithoutStoredIndexIsScanned) {
    std::vector<std::int64_t> offsets;
    // No stored index, and 600 more bytes come after the closing tag, so the last 512 bytes hold
    // no indexOffset. Even with indexed set, the list falls back to scanning and finds both scans
    // at the recorded offsets.
    const std::string doc = mzXMLDocument("", {scanElement("num=\"3\" peaksCount=\"0\""), scanElement("num=\"4\" peaksCount=\"0\"")},
                                          false, {}, &offsets) + longTail();
    MemoryList m(doc, true);
    ASSERT_EQ(2u, m.list->size());
    EXPECT_EQ("scan=4", m.list->spectrumIdentity(1).id);
    EXPECT_EQ(offsets[1], m.list->spectrumIdentity(1).sourceFilePosition);
}

TEST(SpectrumListMzXML, NestedScansAreSeparateEntriesAndTheOuterStopsAtTheInner) {
    // The inner scan sits inside the outer one after the outer's peaks. Scanning gives every start
    // tag its own entry, so the list has 3 entries: outer, inner, then scan 3.
    const std::string inner = scanElement("num=\"2\" msLevel=\"2\" peaksCount=\"1\"",
                                          "<precursorMz>400.5</precursorMz>" + peaksElement({200, 20}));
    const std::string outer =
        scanElement("num=\"1\" msLevel=\"1\" peaksCount=\"2\"", peaksElement({100, 10, 101, 11}) + inner);
    const std::string doc = mzXMLDocument("", {outer, scanElement("num=\"3\" peaksCount=\"0\"")}, false);
    MemoryList m(doc, false);
    ASSERT_EQ(3u, m.list->size());
    EXPECT_EQ("scan=1", m.list->spectrumIdentity(0).id);
    EXPECT_EQ("scan=2", m.list->spectrumIdentity(1).id);
    // The inner entry's position is its own start tag, not the outer's.
    EXPECT_EQ(static_cast<std::int64_t>(doc.find("<scan num=\"2\"")), m.list->spectrumIdentity(1).sourceFilePosition);

    // The outer spectrum must stop at the inner start tag in both modes. It has no precursor and
    // one scan, and its two points come from its own peaksCount. The inner's level, precursor and
    // single point then come only from the inner element.
    for (bool binary : {false, true}) {
        SpectrumPtr s = m.list->spectrum(0, binary);
        EXPECT_TRUE(s->precursors.empty());
        EXPECT_EQ(1u, s->scanList.scans.size());
        EXPECT_EQ(2u, s->defaultArrayLength);
        SpectrumPtr t = m.list->spectrum(1, binary);
        EXPECT_EQ("2", t->cvParam(cv::MS_ms_level).value);
        ASSERT_EQ(1u, t->precursors.size());
        EXPECT_EQ(1u, t->defaultArrayLength);
    }
}

TEST(SpectrumListMzXML, InnerScanOfAnOuterScanWithoutNumberIsReadAsAFirstScanAgain) {
    // The outer scan has no num. Reading spectrum 0 continues into the inner element and treats it
    // as another scan of the same spectrum. The inner's values then win: level 2, id "scan=5", and
    // a second Scan whose start time is 2 seconds.
    const std::string outer =
        scanElement("msLevel=\"1\" peaksCount=\"0\" retentionTime=\"PT1S\"",
                    "<peaks precision=\"32\"/>" + scanElement("num=\"5\" msLevel=\"2\" peaksCount=\"0\" retentionTime=\"PT2S\""));
    MemoryList m(mzXMLDocument("", {outer}, false), false);
    SpectrumPtr s = m.list->spectrum(0, false);
    ASSERT_EQ(2u, s->scanList.scans.size());
    EXPECT_EQ("2", s->cvParam(cv::MS_ms_level).value);
    EXPECT_EQ("scan=5", s->id);
    EXPECT_EQ(2.0, s->scanList.scans[1].cvParam(cv::MS_scan_start_time).valueAs<double>());
}

TEST(SpectrumListMzXML, UnusableStoredIndexRaisesIndexNotFound) {
    const std::string open = openDocument();
    struct Case {
        const char* what;
        std::string doc;
        std::string message;
    };
    // Each document makes create fail while locating or checking the index: offset 0, a document
    // under 512 bytes, a negative offset, one past the end of the string stream, an empty index,
    // and an offset element with no text. For the last two, indexOffset is open.size(), the byte
    // where the index element starts.
    const Case cases[] = {
        {"offset 0", open + "<indexOffset>0</indexOffset>" + kClosing,
         "[SpectrumList_mzXML::readIndex()] Error parsing <indexOffset>."},
        {"document shorter than 512 bytes", "<mzXML><indexOffset>5</indexOffset></mzXML>",
         "[SpectrumList_mzXML::readIndex()] Error seeking to end."},
        {"negative offset", open + "<indexOffset>-40</indexOffset>" + kClosing,
         "[SpectrumList_mzXML::readIndex()] Error seeking to <index>."},
        // A string stream cannot seek past its end (a file can; it then reads an empty
        // index, see the reader tests).
        {"offset past the end", open + "<indexOffset>99999999</indexOffset>" + kClosing,
         "[SpectrumList_mzXML::readIndex()] Error seeking to <index>."},
        {"index without offsets",
         open + "<index name=\"scan\"></index><indexOffset>" + std::to_string(open.size()) + "</indexOffset>" + kClosing,
         "[SpectrumList_mzXML::readIndex()] <index> is empty."},
        {"offset without text",
         open + "<index><offset id=\"1\"/></index><indexOffset>" + std::to_string(open.size()) + "</indexOffset>" +
             kClosing,
         "[SpectrumList_mzXML::readIndex()] Entry 0 of <index> does not lead to its <scan>."},
    };
    // Building the list inside the lambda is enough: the index is read by create, so no spectrum
    // is requested.
    for (const Case& c : cases)
        EXPECT_EQ(c.message, indexNotFoundMessage([&] { MemoryList m(c.doc, true); })) << c.what;
}

// A stored index that cannot be read, or whose entries do not lead to their scans, is as
// unusable as none: the reader scans the document instead.
TEST(SpectrumListMzXML, MalformedOrWrongStoredIndexRaisesIndexNotFound) {
    const std::string open = openDocument();
    // The byte where the single scan element starts. Cases use it as a correct offset, as an
    // indexOffset pointing at a scan, or shifted by 10.
    const std::int64_t scan = static_cast<std::int64_t>(open.find("<scan"));
    const std::string scanOffset = std::to_string(scan);
    // The tail is appended directly after open, so open.size() is where an index placed at the
    // start of the tail begins.
    const std::string at = std::to_string(open.size());  // where the tail begins
    // Messages for an index that cannot be parsed wrap the handler's message after this prefix. An
    // entry that parses but points at the wrong place gets wrongEntry instead.
    const std::string cannotRead = "[SpectrumList_mzXML::readIndex()] <index> cannot be read: ";
    const std::string wrongEntry = "[SpectrumList_mzXML::readIndex()] Entry 0 of <index> does not lead to its <scan>.";
    struct Case {
        const char* what;
        std::string tail;
        std::string message;
    };
    // "<comment>" is 9 characters, so open.size() + 9 lands on "some text", which is character
    // data rather than an index element. Text before the first offset inside index is reported the
    // same way, as "<index> not found".
    const Case cases[] = {
        {"offset into character data",
         "<comment>some text</comment><indexOffset>" + std::to_string(open.size() + 9) + "</indexOffset>",
         cannotRead + "[SpectrumList_mzXML::HandlerIndex] <index> not found."},
        {"offset at a scan", "<indexOffset>" + scanOffset + "</indexOffset>",
         cannotRead + "[SpectrumList_mzXML::HandlerIndex] Unexpected element name: scan"},
        {"other element in the index",
         "<index><offset id=\"1\">" + scanOffset + "</offset><bogus/></index><indexOffset>" + at + "</indexOffset>",
         cannotRead + "[SpectrumList_mzXML::HandlerIndex] Unexpected element name: bogus"},
        {"text inside the index", "<index>stray<offset id=\"1\">1</offset></index><indexOffset>" + at + "</indexOffset>",
         cannotRead + "[SpectrumList_mzXML::HandlerIndex] <index> not found."},
        {"element inside an offset", "<index><offset id=\"1\"><x/></offset></index><indexOffset>" + at + "</indexOffset>",
         cannotRead + "[SpectrumList_mzXML::HandlerOffset] Unexpected element name: x"},
        {"offset that is not a number",
         "<index><offset id=\"1\">12ab</offset></index><indexOffset>" + at + "</indexOffset>",
         "[SpectrumList_mzXML::readIndex()] <index> holds an offset that is no number."},
        {"offset 10 bytes off its scan",
         "<index><offset id=\"1\">" + std::to_string(scan + 10) + "</offset></index><indexOffset>" + at +
             "</indexOffset>",
         wrongEntry},
        {"offset at a scan of another number",
         "<index><offset id=\"7\">" + scanOffset + "</offset></index><indexOffset>" + at + "</indexOffset>", wrongEntry},
    };
    // Each tail is placed between the open document and kClosing, so only the index part differs
    // between cases.
    for (const Case& c : cases) {
        const std::string doc = open + c.tail + kClosing;
        EXPECT_EQ(c.message, indexNotFoundMessage([&] { MemoryList m(doc, true); })) << c.what;
    }
    // An indexOffset that is no number is a malformed document, not a wrong index.
    EXPECT_EQ("other exception: bad cast",
              indexNotFoundMessage([&] { MemoryList m(open + "<indexOffset>12 34</indexOffset>" + kClosing, true); }));
}

TEST(SpectrumListMzXML, BadStreamAndBadPositions) {
    MSData msd;
    // A null input source and a stream already in a failed state are both rejected by create with
    // the same message, before any parsing.
    EXPECT_EQ("[SpectrumList_mzXML::create()] Bad istream.",
              messageOrBadCast([&] { SpectrumList_mzXML::create(nullptr, msd, true); }));
    auto failed = std::make_shared<std::istringstream>("<mzXML/>");
    failed->setstate(std::ios::failbit);
    EXPECT_EQ("[SpectrumList_mzXML::create()] Bad istream.",
              messageOrBadCast(
                  [&] { SpectrumList_mzXML::create(kavro::util::InputSource::over(failed), msd, false); }));

    // One scan, so 1 is already past the end for both spectrum and spectrumIdentity.
    MemoryList m(mzXMLDocument("", {scanElement("num=\"1\" peaksCount=\"0\"")}, false), false);
    EXPECT_EQ("[SpectrumList_mzXML::spectrum()] Index out of bounds.", messageOrBadCast([&] { m.list->spectrum(1); }));
    EXPECT_EQ("[SpectrumList_mzXML::spectrumIdentity()] Index out of bounds.",
              messageOrBadCast([&] { m.list->spectrumIdentity(1); }));
}

TEST(SpectrumListMzXML, ReadAfterARunIntoTheEndOfTheStreamStillSeeks) {
    // The last scan is cut off: scanning counts it, reading it runs into the end of the
    // stream and raises, and later reads still seek.
    std::string doc = mzXMLDocument("", {scanElement("num=\"1\" peaksCount=\"0\"")}, false);
    // Replaces everything from the msRun end tag onward with the start tag of scan 2, so the text
    // ends inside that scan.
    doc = doc.substr(0, doc.find(" </msRun>")) + "  <scan num=\"2\" peaksCount=\"0\" retentionTime=\"PT3S\">";
    MemoryList m(doc, false);
    ASSERT_EQ(2u, m.list->size());
    EXPECT_EQ("scan=1", m.list->spectrum(0)->id);
    // Scanning counted the unfinished scan. Reading it reaches the end of the stream, and the
    // message names position 1, not num 2.
    EXPECT_EQ("[SpectrumList_mzXML::spectrum()] The file ends inside scan 1: it is cut short.",
              messageOrBadCast([&] { m.list->spectrum(1); }));
    // Reading spectrum 0 again must still work after a read ran into the end of the stream.
    EXPECT_EQ("scan=1", m.list->spectrum(0)->id);
}

TEST(SpectrumListMzXML, AScanCutShortAfterItsPeaksFailsWithAndWithoutThem) {
    // Cut after the last scan's </peaks>, anywhere before its </scan>: each read of it,
    // with its peaks or without, raises the same message; a read of the peaks must not
    // stop at </peaks> and serve what the header read refuses.
    const std::string peaks = peaksElement({100, 1, 200, 2});
    const std::string whole = mzXMLDocument(
        "", {scanElement("num=\"1\" peaksCount=\"2\"", peaks), scanElement("num=\"2\" peaksCount=\"2\"", peaks)},
        false);
    // afterPeaks is just past the last </peaks>, and scanEnd is where the following </scan>
    // starts. The cuts fall right after the peaks, one byte later, at the start of </scan>, two
    // bytes into it, and one byte short of its end.
    const std::size_t afterPeaks = whole.rfind("</peaks>") + std::strlen("</peaks>");
    const std::size_t scanEnd = whole.find("</scan>", afterPeaks);
    for (std::size_t cut : {afterPeaks, afterPeaks + 1, scanEnd, scanEnd + 2, scanEnd + std::strlen("</scan>") - 1}) {
        MemoryList m(whole.substr(0, cut), false);
        ASSERT_EQ(2u, m.list->size()) << cut;
        for (bool getBinaryData : {false, true}) {
            // The first, complete scan still reads its two points whatever cut follows it.
            EXPECT_EQ(2u, m.list->spectrum(0, getBinaryData)->defaultArrayLength) << cut;
            EXPECT_EQ("[SpectrumList_mzXML::spectrum()] The file ends inside scan 1: it is cut short.",
                      messageOrBadCast([&] { m.list->spectrum(1, getBinaryData); }))
                << "cut at " << cut << (getBinaryData ? ", with peaks" : ", header");
        }
    }
    // Whole, with what real writers put after the peaks, both reads serve it.
    const std::string after =
        mzXMLDocument("", {scanElement("num=\"1\" peaksCount=\"2\"", peaks + "<nameValue name=\"a\" value=\"b\"/>")},
                      false);
    MemoryList m(after, false);
    for (bool getBinaryData : {false, true}) EXPECT_EQ("scan=1", m.list->spectrum(0, getBinaryData)->id);
}

// ---------------------------------------------------------------------------------
// Scan attributes

TEST(SpectrumListMzXML, ScanAttributesBecomeTerms) {
    // Each attribute lands in a different place. retentionTime goes to the scan's start time in
    // seconds, scanEvent to the preset scan configuration, and startMz/endMz to a scan window in
    // m/z. collisionEnergy goes to the precursor's activation in electronvolts, and the summary
    // attributes keep their text as given ("1.2e5" stays "1.2e5").
    SpectrumPtr s = onlySpectrum(
        scanElement("num=\"12\" scanEvent=\"3\" msLevel=\"2\" peaksCount=\"0\" polarity=\"-\" collisionEnergy=\"35\" "
                    "retentionTime=\"PT12.5S\" lowMz=\"100.5\" highMz=\"900\" basePeakMz=\"445.3\" "
                    "basePeakIntensity=\"1.2e5\" totIonCurrent=\"3e7\" centroided=\"1\" deisotoped=\"0\" "
                    "startMz=\"50\" endMz=\"2000\"",
                    "<precursorMz precursorIntensity=\"500\">445.35</precursorMz>"),
        false);
    EXPECT_EQ("scan=12", s->id);
    EXPECT_EQ(0u, s->index);
    EXPECT_EQ("2", s->cvParam(cv::MS_ms_level).value);
    EXPECT_TRUE(s->hasCVParam(cv::MS_negative_scan));
    EXPECT_FALSE(s->hasCVParam(cv::MS_positive_scan));
    EXPECT_TRUE(s->hasCVParam(cv::MS_MSn_spectrum));
    EXPECT_TRUE(s->hasCVParam(cv::MS_centroid_spectrum));
    EXPECT_FALSE(s->hasCVParam(cv::MS_profile_spectrum));
    EXPECT_EQ("100.5", s->cvParam(cv::MS_lowest_observed_m_z).value);
    EXPECT_EQ("900", s->cvParam(cv::MS_highest_observed_m_z).value);
    EXPECT_EQ("445.3", s->cvParam(cv::MS_base_peak_m_z).value);
    EXPECT_EQ("1.2e5", s->cvParam(cv::MS_base_peak_intensity).value);
    EXPECT_EQ("3e7", s->cvParam(cv::MS_total_ion_current).value);
    // A single scan per spectrum is described as no combination on the scan list.
    EXPECT_TRUE(s->scanList.hasCVParam(cv::MS_no_combination));
    ASSERT_EQ(1u, s->scanList.scans.size());
    const Scan& scan = firstScan(*s);
    EXPECT_EQ("3", scan.cvParam(cv::MS_preset_scan_configuration).value);
    EXPECT_TRUE(scan.hasCVParam(cv::MS_full_scan));
    EXPECT_EQ(CVParam(cv::MS_scan_start_time, "12.5", cv::UO_second), scan.cvParam(cv::MS_scan_start_time));
    ASSERT_EQ(1u, scan.scanWindows.size());
    EXPECT_EQ(50.0, scan.scanWindows[0].cvParam(cv::MS_scan_window_lower_limit).valueAs<double>());
    EXPECT_EQ(2000.0, scan.scanWindows[0].cvParam(cv::MS_scan_window_upper_limit).valueAs<double>());
    EXPECT_EQ(cv::MS_m_z, scan.scanWindows[0].cvParam(cv::MS_scan_window_upper_limit).units);
    ASSERT_EQ(1u, s->precursors.size());
    EXPECT_EQ(CVParam(cv::MS_collision_energy, "35", cv::UO_electronvolt),
              s->precursors[0].activation.cvParam(cv::MS_collision_energy));
}

TEST(SpectrumListMzXML, MinimalScanGetsDefaults) {
    // Without attributes the spectrum is level "1", profile and MSn, with no polarity term and no
    // lowest m/z. The scan gets an empty preset scan configuration, no start time, no window, and
    // no instrument, since this document lists no instrument configurations.
    SpectrumPtr s = onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\""), false);
    EXPECT_EQ("1", s->cvParam(cv::MS_ms_level).value);
    EXPECT_TRUE(s->hasCVParam(cv::MS_profile_spectrum));
    EXPECT_TRUE(s->hasCVParam(cv::MS_MSn_spectrum));
    EXPECT_FALSE(s->hasCVParam(cv::MS_positive_scan));
    EXPECT_FALSE(s->hasCVParam(cv::MS_negative_scan));
    EXPECT_FALSE(s->hasCVParam(cv::MS_lowest_observed_m_z));
    const Scan& scan = firstScan(*s);
    EXPECT_EQ(CVParam(cv::MS_preset_scan_configuration, ""), scan.cvParam(cv::MS_preset_scan_configuration));
    EXPECT_FALSE(scan.hasCVParam(cv::MS_scan_start_time));
    EXPECT_TRUE(scan.scanWindows.empty());
    EXPECT_FALSE(scan.instrumentConfigurationPtr);
    // Only one of startMz and endMz: no window.
    EXPECT_TRUE(firstScan(*onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\" startMz=\"5\""), false)).scanWindows.empty());
}

TEST(SpectrumListMzXML, ScanTypes) {
    struct Case {
        const char* scanType;
        cv::CVID spectrumTerm;
        cv::CVID scanTerm;
    };
    // The table mixes letter cases ("zoom", "srm", "SIM"), and MRM and MultipleReaction map like
    // srm. Q1 gives a precursor-ion spectrum, while Q3 stays an MSn spectrum with a product-ion
    // scan.
    const Case cases[] = {
        {"Full", cv::MS_MSn_spectrum, cv::MS_full_scan},
        {"zoom", cv::MS_MSn_spectrum, cv::MS_zoom_scan},
        {"SIM", cv::MS_SIM_spectrum, cv::MS_selected_ion_monitoring},
        {"srm", cv::MS_SRM_spectrum, cv::MS_selected_reaction_monitoring},
        {"MRM", cv::MS_SRM_spectrum, cv::MS_selected_reaction_monitoring},
        {"MultipleReaction", cv::MS_SRM_spectrum, cv::MS_selected_reaction_monitoring},
        {"CRM", cv::MS_CRM_spectrum, cv::MS_consecutive_reaction_monitoring},
        {"Q1", cv::MS_precursor_ion_spectrum, cv::MS_precursor_ion_scan},
        {"Q3", cv::MS_MSn_spectrum, cv::MS_product_ion_scan},
    };
    for (const Case& c : cases) {
        SpectrumPtr s =
            onlySpectrum(scanElement(std::string("num=\"1\" peaksCount=\"0\" scanType=\"") + c.scanType + "\""), false);
        EXPECT_TRUE(s->hasCVParam(c.spectrumTerm)) << c.scanType;
        EXPECT_TRUE(firstScan(*s).hasCVParam(c.scanTerm)) << c.scanType;
    }
    // An unrecognised scanType adds neither the default MSn term nor full scan.
    SpectrumPtr other = onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\" scanType=\"Other\""), false);
    EXPECT_FALSE(other->hasCVParam(cv::MS_MSn_spectrum));
    EXPECT_FALSE(firstScan(*other).hasCVParam(cv::MS_full_scan));
}

TEST(SpectrumListMzXML, RetentionTimes) {
    struct Case {
        const char* text;
        const char* stored;  // text of the scan start time
        double seconds;
    };
    // Durations are summed in seconds: PT1M30S is 60 + 30 = 90, and P1DT1H2M3.5S is 86400 + 3600 +
    // 120 + 3.5 = 90123.5. A plain "PT...S" keeps the inner text unchanged ("1.2e+02" stays as
    // written), while a computed total is written as a number.
    const Case cases[] = {
        {"PT12.5S", "12.5", 12.5},        {"PT60S", "60", 60},           {"PT1M30S", "90", 90},
        {"PT2M1S", "121", 121},           {"PT1H61S", "3661", 3661},     {"PT1H", "3600", 3600},
        {"P1D", "86400", 86400},          {"P1DT1H2M3.5S", "90123.5", 90123.5},
        {"PT0.5M", "30", 30},             {"PT1.2e+02S", "1.2e+02", 120}, {"PT0S", "0", 0},
        {"-PT5S", "-5", -5},              {"PT2M0.1S", "120.1", 120.1},
        // "PT…S" texts that are no duration keep their inner text, as writers meant seconds.
        {"PT5,5S", "5,5", 5},             {"PT+5S", "+5", 5},            {"PT 5S", " 5", 5},
        {"PT1-S", "1-", 1},
    };
    for (const Case& c : cases) {
        SpectrumPtr s = onlySpectrum(scanElement(std::string("num=\"4\" peaksCount=\"0\" retentionTime=\"") + c.text + "\""),
                                     false);
        const CVParam t = firstScan(*s).cvParam(cv::MS_scan_start_time);
        // stored is the text, and seconds what valueAs<double> reads from it. For "5,5" and " 5"
        // they differ because valueAs reads only the leading number.
        EXPECT_EQ(c.stored, t.value) << c.text;
        EXPECT_EQ(cv::UO_second, t.units) << c.text;
        EXPECT_EQ(c.seconds, t.valueAs<double>()) << c.text;
    }
    // ... also when no number can be read from it.
    for (const char* text : {"PTabcS", "PT.S"}) {
        SpectrumPtr s = onlySpectrum(scanElement(std::string("num=\"4\" peaksCount=\"0\" retentionTime=\"") + text + "\""),
                                     false);
        // substr(2, length - 3) drops the leading "PT" and trailing "S": "PTabcS" has length 6, so
        // substr(2, 3) gives "abc".
        EXPECT_EQ(std::string(text).substr(2, std::strlen(text) - 3), firstScan(*s).cvParam(cv::MS_scan_start_time).value);
    }
    // Each text here fails the duration syntax without being a "PT...S" form. The error names the
    // scan by its num, here 4.
    const char* invalid[] = {"12.5", "PTS", "PT", "P", "PT5", "PT5M5", "P1Y", "P1M", "P1DT", "PT1S2M",
                             "PT1H1H", "pt5s", " PT5S", "PT5S ", "T5S"};
    for (const char* text : invalid) {
        EXPECT_EQ("[SpectrumList_mzXML::HandlerScan] Invalid retention time in scan 4",
                  messageOrBadCast([&] {
                      onlySpectrum(scanElement(std::string("num=\"4\" peaksCount=\"0\" retentionTime=\"") + text + "\""),
                                   false);
                  }))
            << text;
    }
}

TEST(SpectrumListMzXML, InstrumentReferenceFromScanOrFirstConfiguration) {
    MSData msd = scanNumberDocument();
    msd.instrumentConfigurationPtrs.push_back(std::make_shared<InstrumentConfiguration>("IC1"));
    msd.instrumentConfigurationPtrs.push_back(std::make_shared<InstrumentConfiguration>("IC2"));
    // With no msInstrumentID, the scan refers to the first configuration. With one, it refers to
    // the configuration with that id.
    SpectrumPtr byDefault = onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\""), false, msd);
    EXPECT_EQ(msd.instrumentConfigurationPtrs[0], firstScan(*byDefault).instrumentConfigurationPtr);
    SpectrumPtr named = onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\" msInstrumentID=\"IC2\""), false, msd);
    EXPECT_EQ(msd.instrumentConfigurationPtrs[1], firstScan(*named).instrumentConfigurationPtr);
    // An id that matches no configuration must raise. Only the presence of an exception is
    // checked, not its message.
    EXPECT_NE("(no exception)",
              messageOrBadCast([&] { onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\" msInstrumentID=\"IC9\""), false, msd); }));
}

TEST(SpectrumListMzXML, CentroidOfTheFileContentOverridesTheScan) {
    MSData msd = scanNumberDocument();
    // Marking the whole file as centroid makes every spectrum centroid, even one whose own
    // centroided attribute says 0.
    msd.fileDescription.fileContent.set(cv::MS_centroid_spectrum);
    SpectrumPtr s = onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\" centroided=\"0\""), false, msd);
    EXPECT_TRUE(s->hasCVParam(cv::MS_centroid_spectrum));
    EXPECT_FALSE(s->hasCVParam(cv::MS_profile_spectrum));
}

TEST(SpectrumListMzXML, ScanErrors) {
    struct Case {
        const char* what;
        std::string scan;
        std::string message;
    };
    // Most messages name the scan by num. Attributes that must be numbers (peaksCount, msLevel,
    // startMz, each possible charge) surface as a bad cast, and an absent peaksCount fails the
    // same way.
    const Case cases[] = {
        {"unknown child", scanElement("num=\"5\" peaksCount=\"0\"", "<foo/>"),
         "[SpectrumList_mzXML::HandlerScan] Unexpected element name \"foo\" in scan 5"},
        {"unknown child after peaks", scanElement("num=\"5\" peaksCount=\"0\"", "<peaks precision=\"32\"/><bar>x</bar>"),
         "[SpectrumList_mzXML::HandlerScan] Unexpected element name \"bar\" in scan 5"},
        {"absent peaksCount", scanElement("num=\"5\""), "bad cast"},
        {"peaksCount not a number", scanElement("num=\"5\" peaksCount=\"many\""), "bad cast"},
        {"msLevel not a number", scanElement("num=\"5\" peaksCount=\"0\" msLevel=\"x\""), "bad cast"},
        {"startMz not a number", scanElement("num=\"5\" peaksCount=\"0\" startMz=\"a\" endMz=\"2\""), "bad cast"},
        {"element in a precursor", scanElement("num=\"5\" peaksCount=\"0\"", "<precursorMz><x/></precursorMz>"),
         "[SpectrumList_mzXML::HandlerPrecursor] Unexpected element name: x"},
        {"empty possible charge", scanElement("num=\"5\" peaksCount=\"0\"", "<precursorMz possibleCharges=\"2,,3\">1</precursorMz>"),
         "bad cast"},
        {"possible charge not a number", scanElement("num=\"5\" peaksCount=\"0\"", "<precursorMz possibleCharges=\"2,x\">1</precursorMz>"),
         "bad cast"},
    };
    for (const Case& c : cases) {
        // Each case is run with and without binary data, so every error here comes from the header
        // read, not from peak decoding.
        for (bool binary : {false, true})
            EXPECT_EQ(c.message, messageOrBadCast([&] { onlySpectrum(c.scan, binary); })) << c.what;
    }
}

TEST(SpectrumListMzXML, CommentsNameValuesAndMaldiInsideScansAreIgnored) {
    // maldi with a nested element, nameValue with text and a child, comment and scanOrigin are all
    // passed over. Only the peaks element between them counts.
    const std::string content = "<maldi plateID=\"p\" spotID=\"A1\"><nested/></maldi>" + peaksElement({100, 1, 200, 2}) +
                                "<nameValue name=\"a\" value=\"b\"/><nameValue name=\"c\">text<x/></nameValue>"
                                "<comment>Scan Comment</comment><scanOrigin parentFileID=\"x\" num=\"1\"/>";
    for (bool binary : {false, true}) {
        SpectrumPtr s = onlySpectrum(scanElement("num=\"1\" peaksCount=\"2\"", content), binary);
        EXPECT_EQ(2u, s->defaultArrayLength);
        // Without binary data the point count still comes from peaksCount while the arrays stay
        // empty.
        EXPECT_EQ(binary ? std::vector<double>({100, 200}) : std::vector<double>(), mzs(*s));
    }
}

// ---------------------------------------------------------------------------------
// Precursors

TEST(SpectrumListMzXML, PrecursorAttributes) {
    // The first precursor carries every attribute; the other three each leave some out, to show
    // the defaults.
    SpectrumPtr s = onlySpectrum(
        scanElement("num=\"8\" msLevel=\"2\" peaksCount=\"0\"",
                    "<precursorMz precursorScanNum=\"7\" precursorIntensity=\"1500\" precursorCharge=\"2\" "
                    "possibleCharges=\"2,3\" activationMethod=\"ETD\">445.35</precursorMz>"
                    "<precursorMz precursorIntensity=\"0\" activationMethod=\"ECD\">500.1</precursorMz>"
                    "<precursorMz activationMethod=\"HCD\">600</precursorMz>"
                    "<precursorMz>700</precursorMz>"),
        false);
    ASSERT_EQ(4u, s->precursors.size());
    const Precursor& p = s->precursors[0];
    // precursorScanNum 7 is turned into an id in the document's scan-number format.
    EXPECT_EQ("scan=7", p.spectrumID);
    ASSERT_EQ(1u, p.selectedIons.size());
    const SelectedIon& ion = p.selectedIons[0];
    EXPECT_EQ(CVParam(cv::MS_selected_ion_m_z, "445.35", cv::MS_m_z), ion.cvParam(cv::MS_selected_ion_m_z));
    EXPECT_EQ(CVParam(cv::MS_peak_intensity, "1500", cv::MS_number_of_counts), ion.cvParam(cv::MS_peak_intensity));
    EXPECT_EQ(CVParam(cv::MS_charge_state, "2"), ion.cvParam(cv::MS_charge_state));
    // Each entry of possibleCharges "2,3" becomes its own possible-charge term, in the order
    // written.
    std::vector<std::string> possible;
    for (const CVParam& c : ion.cvParams)
        if (c.cvid == cv::MS_possible_charge_state) possible.push_back(c.value);
    EXPECT_EQ(std::vector<std::string>({"2", "3"}), possible);
    EXPECT_TRUE(p.activation.hasCVParam(cv::MS_electron_transfer_dissociation));
    // The ETD precursor has no collision energy because the scan has no collisionEnergy attribute.
    EXPECT_FALSE(p.activation.hasCVParam(cv::MS_collision_energy));

    EXPECT_EQ("", s->precursors[1].spectrumID);  // no precursorScanNum: no precursor spectrum named
    EXPECT_FALSE(s->precursors[1].selectedIons[0].hasCVParam(cv::MS_peak_intensity));  // "0" is left out
    EXPECT_FALSE(s->precursors[1].selectedIons[0].hasCVParam(cv::MS_charge_state));
    EXPECT_TRUE(s->precursors[1].activation.hasCVParam(cv::MS_electron_capture_dissociation));
    // HCD adds no activation term, while a precursor with no activationMethod gets
    // collision-induced dissociation.
    EXPECT_TRUE(s->precursors[2].activation.cvParams.empty());
    EXPECT_TRUE(s->precursors[3].activation.hasCVParam(cv::MS_collision_induced_dissociation));
}

// Levels of a document whose spectra have no known native-id format, and the expected
// precursor of each (the position of the nearest earlier spectrum one level up; -1
// none).
TEST(SpectrumListMzXML, PrecursorSearchWithoutNativeIdFormat) {
    // Spectrum 7 is level 3: walking back, it skips spectrum 6 (level 1) and stops at 5, the
    // nearest level 2, so a lower level does not end the search. Spectrum 4 skips 3, which is also
    // level 3, and lands on 2. Spectrum 0 has nothing before it, so it stays -1.
    const int levels[] = {2, 1, 2, 3, 3, 2, 1, 3, 2, 4};
    const int expected[] = {-1, -1, 1, 2, 2, 1, -1, 5, 6, 7};
    const std::size_t n = sizeof levels / sizeof levels[0];
    std::vector<std::string> scans;
    for (std::size_t i = 0; i < n; ++i)
        scans.push_back(scanElement("num=\"" + std::to_string(100 + i) + "\" msLevel=\"" + std::to_string(levels[i]) +
                                        "\" peaksCount=\"0\"",
                                    levels[i] > 1 ? "<precursorMz>500</precursorMz>" : ""));
    const std::string doc = mzXMLDocument("", scans, false);

    // Forward, backward and scattered orders share one list, so the cache and what the
    // searches remember must not depend on the order.
    const std::vector<std::vector<std::size_t>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {5, 9, 2, 8, 0, 4, 7, 3, 6, 1}};
    for (const std::vector<std::size_t>& order : orders) {
        // A fresh list per order, with no native-id format, so the search runs. The second pass
        // re-reads every spectrum after the first pass has already read it.
        MemoryList m(doc, false, MSData());
        for (std::size_t pass = 0; pass < 2; ++pass) {
            for (std::size_t i : order) {
                SpectrumPtr s = m.list->spectrum(i, false);
                if (levels[i] == 1) {
                    EXPECT_TRUE(s->precursors.empty());
                    continue;
                }
                ASSERT_EQ(1u, s->precursors.size());
                // The expected id is taken from the list itself, so the check does not depend on
                // how the no-format ids are spelled.
                const std::string want = expected[i] < 0 ? "" : m.list->spectrumIdentity(expected[i]).id;
                EXPECT_EQ(want, s->precursors[0].spectrumID) << "spectrum " << i;
                if (expected[i] >= 0) {
                    EXPECT_EQ(static_cast<std::size_t>(expected[i]), m.list->find(want));
                }
            }
        }
    }
}

TEST(SpectrumListMzXML, PrecursorSearchIsNotRunWhenTheFormatGivesIds) {
    // The document has a scan-number format, so spectrum 1's precursor id stays empty even though
    // scan 1 precedes it at level 1.
    MemoryList m(mzXMLDocument("", {scanElement("num=\"1\" peaksCount=\"0\""),
                                    scanElement("num=\"2\" msLevel=\"2\" peaksCount=\"0\"", "<precursorMz>5</precursorMz>")},
                               false),
                 false);
    // Without a precursorScanNum the id stays empty: the search would name scan 1.
    EXPECT_EQ("", m.list->spectrum(1)->precursors[0].spectrumID);
}

// Tens of thousands of MS2 scans after a single MS1 scan, without a native-id format:
// every search walks back over all earlier spectra. Reading the last spectrum first
// must not nest one search per spectrum.
TEST(SpectrumListMzXML, PrecursorSearchOverManyMS2Scans) {
    // One level-1 scan followed by 39999 level-2 scans with precursors and no native-id format.
    const std::size_t n = 40000;
    std::string doc = kDocumentStart;
    for (std::size_t i = 0; i < n; ++i) {
        doc += "<scan num=\"" + std::to_string(i + 1) + (i == 0 ? "\" msLevel=\"1\" peaksCount=\"0\"/>\n"
                                                               : "\" msLevel=\"2\" peaksCount=\"0\"><precursorMz>500</precursorMz></scan>\n");
    }
    doc += " </msRun>\n</mzXML>\n";

    MemoryList m(doc, false, MSData());
    ASSERT_EQ(n, m.list->size());
    // Reading the last spectrum first makes its search cross all 39998 earlier level-2 spectra
    // before it reaches scan 1.
    EXPECT_EQ("scan=1", m.list->spectrum(n - 1)->precursors.at(0).spectrumID);
    EXPECT_EQ("scan=1", m.list->spectrum(n / 2)->precursors.at(0).spectrumID);
    // Samples spectra across the whole range at a fixed stride, after the two reads above have
    // already run.
    for (std::size_t i = 1; i < n; i += 997) EXPECT_EQ("scan=1", m.list->spectrum(i)->precursors.at(0).spectrumID);

    // Without any MS1 scan the search finds nothing, also when read from the end.
    std::string noMS1 = doc;
    // 'msLevel="1"' is 11 characters. Replacing its only occurrence makes every scan level 2, so
    // no search can succeed.
    noMS1.replace(noMS1.find("msLevel=\"1\""), 11, "msLevel=\"2\"");
    MemoryList none(noMS1, false, MSData());
    EXPECT_EQ("", none.list->spectrum(n - 1)->precursors.at(0).spectrumID);
    EXPECT_EQ("", none.list->spectrum(n - 2)->precursors.at(0).spectrumID);
}

// ---------------------------------------------------------------------------------
// Peaks

TEST(SpectrumListMzXML, PeaksInEveryEncoding) {
    // Values alternate m/z and intensity, giving three pairs. The zero intensity and 2.5e6 check
    // that the values come back exactly in all four precision and compression combinations.
    const std::vector<double> pairs = {100.25, 1000, 200.5, 0, 300.125, 2.5e6};
    for (bool precision64 : {false, true})
        for (bool zlib : {false, true}) {
            SpectrumPtr s =
                onlySpectrum(scanElement("num=\"1\" peaksCount=\"3\"", peaksElement(pairs, precision64, zlib)));
            EXPECT_EQ(3u, s->defaultArrayLength);
            EXPECT_EQ(std::vector<double>({100.25, 200.5, 300.125}), mzs(*s)) << precision64 << zlib;
            EXPECT_EQ(std::vector<double>({1000, 0, 2.5e6}), intensities(*s)) << precision64 << zlib;
            EXPECT_EQ(cv::MS_number_of_counts, s->getIntensityArray()->cvParam(cv::MS_intensity_array).units);
        }
    // Text wrapped in lines, as some writers wrap it, reads the same.
    for (const std::string lineBreak : {"\n", "\r\n", "\n        "})
        for (bool zlib : {false, true}) {
            // The same encoded text is cut into 10-character pieces, each followed by the line
            // break, with one more before the first. Every whitespace form must be skipped before
            // decoding.
            const std::string text = peaksText(pairs, true, zlib);
            std::string wrapped = "\n";
            for (std::size_t i = 0; i < text.size(); i += 10) wrapped += text.substr(i, 10) + lineBreak;
            SpectrumPtr w = onlySpectrum(scanElement(
                "num=\"1\" peaksCount=\"3\"", "<peaks precision=\"64\"" + std::string(zlib ? " compressionType=\"zlib\"" : "") +
                                                   ">" + wrapped + "</peaks>"));
            EXPECT_EQ(std::vector<double>({100.25, 200.5, 300.125}), mzs(*w)) << zlib;
            EXPECT_EQ(std::vector<double>({1000, 0, 2.5e6}), intensities(*w)) << zlib;
        }
    // Precision 32 really is single precision.
    SpectrumPtr s = onlySpectrum(scanElement("num=\"1\" peaksCount=\"1\"", peaksElement({0.1, 0.2}, false)));
    EXPECT_EQ(static_cast<double>(0.1f), mzs(*s)[0]);
    // Hand-made: 3F800000 40000000 read as network-order floats.
    SpectrumPtr h = onlySpectrum(scanElement("num=\"1\" peaksCount=\"1\"", "<peaks precision=\"32\">P4AAAEAAAAA=</peaks>"));
    EXPECT_EQ(std::vector<double>({1.0}), mzs(*h));
    EXPECT_EQ(std::vector<double>({2.0}), intensities(*h));
}

TEST(SpectrumListMzXML, WithoutBinaryDataOrPeaksTheArraysAreEmpty) {
    const std::string peaks = peaksElement({1, 2, 3, 4});
    // Header-only reading still creates both arrays, with the intensity units set, and takes the
    // length from peaksCount (2) while the values stay empty.
    SpectrumPtr headerOnly = onlySpectrum(scanElement("num=\"1\" peaksCount=\"2\"", peaks), false);
    EXPECT_EQ(2u, headerOnly->defaultArrayLength);
    ASSERT_TRUE(headerOnly->getMZArray());
    EXPECT_TRUE(mzs(*headerOnly).empty());
    EXPECT_TRUE(intensities(*headerOnly).empty());
    EXPECT_EQ(cv::MS_number_of_counts, headerOnly->getIntensityArray()->cvParam(cv::MS_intensity_array).units);

    // An empty peaks element is accepted with binary data when peaksCount is 0. With peaksCount 1,
    // as in PeaksErrors, the same element is an invalid peak count.
    SpectrumPtr zero = onlySpectrum(scanElement("num=\"1\" peaksCount=\"0\"", "<peaks precision=\"32\"></peaks>"), true);
    EXPECT_EQ(0u, zero->defaultArrayLength);
    ASSERT_TRUE(zero->getMZArray());
    EXPECT_TRUE(mzs(*zero).empty());
}

TEST(SpectrumListMzXML, PeaksErrors) {
    struct Case {
        const char* what;
        std::string peaks;
        std::string message;
    };
    // text holds one pair at the default settings, matching the peaksCount of 1 every case uses.
    // Cases that keep it valid change only an attribute.
    const std::string text = peaksText({1, 2});
    // The count is checked against the decoded pairs: two pairs, an odd number of values, or no
    // values at all all fail against peaksCount 1. Twelve bytes at 64 bits is one and a half
    // doubles, which the buffer copy rejects.
    const Case cases[] = {
        {"no precision", "<peaks>" + text + "</peaks>", "[SpectrumList_mzXML::HandlerPeaks] Invalid precision."},
        {"precision 16", "<peaks precision=\"16\">" + text + "</peaks>", "[SpectrumList_mzXML::HandlerPeaks] Invalid precision."},
        {"compression gzip", "<peaks precision=\"32\" compressionType=\"gzip\">" + text + "</peaks>",
         "[SpectrumList_mzXML::HandlerPeaks] Invalid compression type."},
        {"little endian", "<peaks precision=\"32\" byteOrder=\"little\">" + text + "</peaks>",
         "[SpectrumList_mzXML::HandlerPeaks] Invalid byte order."},
        {"pair order", "<peaks precision=\"32\" pairOrder=\"int-m/z\">" + text + "</peaks>",
         "[SpectrumList_mzXML::HandlerPeaks] Invalid pair order."},
        {"fewer pairs", "<peaks precision=\"32\">" + peaksText({1, 2, 3, 4}) + "</peaks>",
         "[SpectrumList_mzXML::HandlerPeaks] Invalid peak count."},
        {"odd number of values", "<peaks precision=\"32\">" + peaksText({1, 2, 3}) + "</peaks>",
         "[SpectrumList_mzXML::HandlerPeaks] Invalid peak count."},
        {"no text", "<peaks precision=\"32\"></peaks>", "[SpectrumList_mzXML::HandlerPeaks] Invalid peak count."},
        {"empty element", "<peaks precision=\"32\"/>", "[SpectrumList_mzXML::HandlerPeaks] Invalid peak count."},
        {"12 bytes at 64 bits", "<peaks precision=\"64\">" + base64(std::string(12, 'x')) + "</peaks>",
         "[BinaryDataEncoder::copyBuffer()] Bad byteCount."},
        {"a character outside the alphabet", "<peaks precision=\"32\">" + text.substr(0, 5) + "!" + text.substr(5) + "</peaks>",
         "[base64::decode()] Invalid character 0x21 at position 5."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, messageOrBadCast([&] { onlySpectrum(scanElement("num=\"1\" peaksCount=\"1\"", c.peaks)); }))
            << c.what;
    // Without binary data the peaks element is not looked at.
    for (const Case& c : cases)
        EXPECT_EQ("(no exception)",
                  messageOrBadCast([&] { onlySpectrum(scanElement("num=\"1\" peaksCount=\"1\"", c.peaks), false); }))
            << c.what;
}

TEST(SpectrumListMzXML, FailedSpectrumLeavesTheListUsable) {
    MemoryList m(mzXMLDocument("", {scanElement("num=\"1\" peaksCount=\"1\"", "<peaks precision=\"8\">AAAA</peaks>"),
                                    scanElement("num=\"2\" peaksCount=\"1\"", peaksElement({5, 6}))},
                               false),
                 false);
    // Precision 8 fails spectrum 0. Spectrum 1 must then read normally from the same list.
    EXPECT_EQ("[SpectrumList_mzXML::HandlerPeaks] Invalid precision.", messageOrBadCast([&] { m.list->spectrum(0, true); }));
    EXPECT_EQ(std::vector<double>({5}), mzs(*m.list->spectrum(1, true)));
}
