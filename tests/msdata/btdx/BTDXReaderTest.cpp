// BTDX spectrum list and reader: the compound index, what each compound element gives
// the spectrum, peak summaries with and without arrays, the cache of spectra read
// without arrays, duplicate ids, errors, and the document the reader builds from plain
// and gzip files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/lexical_cast.hpp>

#include "data/Conversions.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/btdx/Reader_BTDX.hpp"
#include "msdata/btdx/SpectrumList_BTDX.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro;
using namespace kavro::msdata;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::messageOf;

namespace {

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root>\n<compounds>\n";
const char kFooter[] = "</compounds>\n</root>\n";

// A list over text held in memory, with the stream kept so a test can change it.
struct MemoryList {
    std::shared_ptr<std::istringstream> stream;
    MSData msd;
    SpectrumListPtr list;

    explicit MemoryList(const std::string& text) : stream(std::make_shared<std::istringstream>(text)) {
        list = SpectrumList_BTDX::create(kavro::util::InputSource::over(stream), msd);
    }
};

// A document of the given compounds.
std::string document(const std::string& compounds) { return kHeader + compounds + kFooter; }

SpectrumPtr onlySpectrum(const std::string& compound, bool getBinaryData = true) {
    MemoryList m(document(compound));
    EXPECT_EQ(1u, m.list->size());
    return m.list->spectrum(0, getBinaryData);
}

std::string fixtureText() { return readBytes(testdataPath("btdx/compounds.xml")); }

double value(const ParamContainer& pc, cv::CVID cvid) { return pc.cvParam(cvid).valueAs<double>(); }

// Everything a spectrum read from a BTDX file carries, in one comparable text.
std::string describe(const Spectrum& s) {
    std::ostringstream out;
    auto params = [&out](const ParamContainer& pc) {
        for (const CVParam& p : pc.cvParams) out << p.cvid << '=' << p.value << '/' << p.units << ' ';
    };
    out << s.index << '|' << s.id << '|' << s.spotID << '|' << s.sourceFilePosition << '|' << s.defaultArrayLength
        << '|';
    params(s);
    out << '|';
    params(s.scanList);
    for (const Scan& scan : s.scanList.scans) params(scan);
    out << '|';
    for (const Precursor& p : s.precursors)
        for (const SelectedIon& ion : p.selectedIons) params(ion);
    out << '|';
    for (const BinaryDataArrayPtr& a : s.binaryDataArrayPtrs) {
        params(*a);
        for (double d : a->data) out << d << ',';
        out << ';';
    }
    return out.str();
}

}  // namespace

TEST(SpectrumListBTDX, IndexesEveryCompoundWithItsIdAndOffset) {
    const std::string text = fixtureText();
    MemoryList m(text);
    ASSERT_EQ(6u, m.list->size());
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string id = std::to_string(i + 1);
        const SpectrumIdentity& identity = m.list->spectrumIdentity(i);
        EXPECT_EQ(i, identity.index);
        EXPECT_EQ(id, identity.id);
        EXPECT_EQ("", identity.spotID);  // spot positions are read with the compound only
        EXPECT_EQ(static_cast<std::int64_t>(text.find("<cmpd cmpdnr=\"" + id + "\"")), identity.sourceFilePosition);
        EXPECT_EQ(i, m.list->find(id));

        SpectrumPtr s = m.list->spectrum(i, false);
        EXPECT_EQ(i, s->index);
        EXPECT_EQ(id, s->id);
        EXPECT_EQ(identity.sourceFilePosition, s->sourceFilePosition);
    }
    EXPECT_EQ(6u, m.list->find("7"));
    EXPECT_EQ(6u, m.list->find(" 1"));
    EXPECT_EQ("[SpectrumList_BTDX::spectrumIdentity()] Index out of bounds.",
              messageOf([&] { m.list->spectrumIdentity(6); }));
    EXPECT_EQ("[SpectrumList_BTDX::spectrum()] Index out of bounds.", messageOf([&] { m.list->spectrum(6, true); }));
    EXPECT_EQ("[SpectrumList_BTDX::spectrum()] Index out of bounds.", messageOf([&] { m.list->spectrum(6, false); }));
}

TEST(SpectrumListBTDX, IndexEndsAtTheCompoundsEndTag) {
    struct Case {
        const char* text;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><root><compounds/></root>", {}},
        {"<?xml version=\"1.0\"?><root><compounds></compounds></root>", {}},
        // Compounds after </compounds> are not indexed.
        {"<?xml version=\"1.0\"?><root><compounds><cmpd cmpdnr=\"a\"/></compounds><cmpd cmpdnr=\"b\"/></root>",
         {"a"}},
        // Without </compounds> every compound up to the end counts, also one after a
        // nested element and one whose id needs an entity decoded.
        {"<?xml version=\"1.0\"?><root><compounds><cmpd cmpdnr=\"a\"><x/></cmpd><cmpd cmpdnr=\"b&amp;c\"/>",
         {"a", "b&c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryList m(c.text);
        ASSERT_EQ(c.ids.size(), m.list->size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(c.ids[i], m.list->spectrumIdentity(i).id);
    }
}

TEST(SpectrumListBTDX, EveryCompoundIsAnMSnCentroidSpectrumWithOneScan) {
    MemoryList m(fixtureText());
    for (std::size_t i = 0; i < m.list->size(); ++i) {
        for (bool getBinaryData : {false, true}) {
            SpectrumPtr s = m.list->spectrum(i, getBinaryData);
            EXPECT_TRUE(s->hasCVParam(cv::MS_MSn_spectrum));
            EXPECT_TRUE(s->hasCVParam(cv::MS_centroid_spectrum));
            EXPECT_TRUE(s->scanList.hasCVParam(cv::MS_no_combination));
            EXPECT_EQ(1u, s->scanList.scans.size());
        }
    }
}

TEST(SpectrumListBTDX, RetentionTimeKeepsItsTextWithTheUnitOfRtUnit) {
    struct Case {
        std::size_t index;
        const char* text;  // nullptr: no scan start time
        cv::CVID units;
    };
    const Case cases[] = {
        {0, "12.5", cv::UO_second},    // rt_unit="s"
        {1, "1.5", cv::UO_minute},     // rt_unit="m"
        {2, "0.25", cv::UO_hour},      // rt_unit="h"
        {3, "7", cv::CVID_Unknown},    // rt_unit="x"
        {4, "20", cv::CVID_Unknown},   // no rt_unit
        {5, nullptr, cv::CVID_Unknown} // no rt
    };
    MemoryList m(fixtureText());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Scan& scan = m.list->spectrum(c.index, false)->scanList.scans.at(0);
        const CVParam t = scan.cvParam(cv::MS_scan_start_time);
        if (!c.text) {
            EXPECT_TRUE(t.empty());
            continue;
        }
        EXPECT_EQ(c.text, t.value);
        EXPECT_EQ(c.units, t.units);
    }
    // The text is kept as it stands, also when it is not a number.
    SpectrumPtr s = onlySpectrum("<cmpd cmpdnr=\"1\" rt=\"soon\" rt_unit=\"s\"/>");
    EXPECT_EQ(CVParam(cv::MS_scan_start_time, "soon", cv::UO_second),
              s->scanList.scans.at(0).cvParam(cv::MS_scan_start_time));
}

TEST(SpectrumListBTDX, MsLevelComesFromMsmsStage) {
    struct Case {
        std::size_t index;
        const char* level;  // nullptr: no ms level
    };
    const Case cases[] = {
        {0, "2"},      // msms_stage="2"
        {2, "1"},      // <ms_spectrum> without msms_stage
        {3, "1"},      // msms_stage=""
        {4, nullptr},  // no <ms_spectrum>
        {5, "3"},
    };
    MemoryList m(fixtureText());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const CVParam level = m.list->spectrum(c.index, false)->cvParam(cv::MS_ms_level);
        if (c.level)
            EXPECT_EQ(c.level, level.value);
        else
            EXPECT_TRUE(level.empty());
    }
}

TEST(SpectrumListBTDX, PrecursorAndSpotPosition) {
    MemoryList m(fixtureText());

    SpectrumPtr s = m.list->spectrum(0, false);
    ASSERT_EQ(1u, s->precursors.size());
    ASSERT_EQ(1u, s->precursors[0].selectedIons.size());
    const SelectedIon& ion = s->precursors[0].selectedIons[0];
    EXPECT_EQ(CVParam(cv::MS_selected_ion_m_z, 445.12, cv::MS_m_z), ion.cvParam(cv::MS_selected_ion_m_z));
    EXPECT_EQ(CVParam(cv::MS_peak_intensity, 1200.0, cv::MS_number_of_counts), ion.cvParam(cv::MS_peak_intensity));
    EXPECT_EQ(2, ion.cvParam(cv::MS_charge_state).valueAs<int>());
    EXPECT_EQ("A1,3", s->spotID);

    // Both positions are needed for a spot id; "0" is a position like any other.
    EXPECT_EQ("", m.list->spectrum(1, false)->spotID);
    EXPECT_EQ(1u, m.list->spectrum(1, false)->precursors.size());
    EXPECT_EQ("C2,0", m.list->spectrum(5, false)->spotID);
    EXPECT_TRUE(m.list->spectrum(2, false)->precursors.empty());

    // Every <precursor> adds one.
    s = onlySpectrum(
        "<cmpd cmpdnr=\"1\"><precursor mz=\"1\" i=\"2\" z=\"3\" ChipPosition=\"9\"/>"
        "<precursor mz=\"4\" i=\"5\" z=\"-1\"/></cmpd>");
    ASSERT_EQ(2u, s->precursors.size());
    EXPECT_EQ(4.0, value(s->precursors[1].selectedIons.at(0), cv::MS_selected_ion_m_z));
    EXPECT_EQ(-1, s->precursors[1].selectedIons.at(0).cvParam(cv::MS_charge_state).valueAs<int>());
    EXPECT_EQ("", s->spotID);
}

TEST(SpectrumListBTDX, PeakSummariesWithAndWithoutArrays) {
    MemoryList m(fixtureText());

    // Intensities 5, 9, 9: the first of the two maxima is the base peak.
    for (bool getBinaryData : {true, false}) {
        SCOPED_TRACE(getBinaryData);
        SpectrumPtr s = m.list->spectrum(0, getBinaryData);
        EXPECT_EQ(3u, s->defaultArrayLength);
        EXPECT_EQ(23.0, value(*s, cv::MS_total_ion_current));
        EXPECT_EQ(200.2, value(*s, cv::MS_base_peak_m_z));
        EXPECT_EQ(9.0, value(*s, cv::MS_base_peak_intensity));
        ASSERT_TRUE(s->getMZArray());
        ASSERT_TRUE(s->getIntensityArray());
        EXPECT_EQ(CVParam(cv::MS_intensity_array, "", cv::MS_number_of_counts),
                  s->getIntensityArray()->cvParam(cv::MS_intensity_array));
        if (getBinaryData) {
            EXPECT_EQ((std::vector<double>{100.1, 200.2, 300.3}), s->getMZArray()->data);
            EXPECT_EQ((std::vector<double>{5, 9, 9}), s->getIntensityArray()->data);
        } else {
            EXPECT_TRUE(s->getMZArray()->data.empty());
            EXPECT_TRUE(s->getIntensityArray()->data.empty());
        }
    }

    // Without <ms_peaks>: no arrays, no summaries.
    for (std::size_t i : {3u, 4u}) {
        SpectrumPtr s = m.list->spectrum(i, true);
        EXPECT_EQ(0u, s->defaultArrayLength);
        EXPECT_TRUE(s->binaryDataArrayPtrs.empty());
        EXPECT_FALSE(s->hasCVParam(cv::MS_total_ion_current));
        EXPECT_FALSE(s->hasCVParam(cv::MS_base_peak_m_z));
    }

    // An empty <ms_peaks/>: empty arrays and zero summaries.
    SpectrumPtr s = m.list->spectrum(5, true);
    EXPECT_EQ(0u, s->defaultArrayLength);
    EXPECT_EQ(2u, s->binaryDataArrayPtrs.size());
    EXPECT_TRUE(s->getMZArray()->data.empty());
    EXPECT_EQ(CVParam(cv::MS_total_ion_current, 0.0), s->cvParam(cv::MS_total_ion_current));
    EXPECT_EQ(CVParam(cv::MS_base_peak_m_z, 0.0), s->cvParam(cv::MS_base_peak_m_z));
    EXPECT_EQ(CVParam(cv::MS_base_peak_intensity, 0.0), s->cvParam(cv::MS_base_peak_intensity));

    // Peaks whose intensities are all zero or negative never replace the initial base
    // peak (m/z 0, intensity 0).
    s = onlySpectrum("<cmpd cmpdnr=\"1\"><ms_peaks><pk mz=\"10\" i=\"0\"/><pk mz=\"20\" i=\"-4\"/></ms_peaks></cmpd>");
    EXPECT_EQ(2u, s->defaultArrayLength);
    EXPECT_EQ(-4.0, value(*s, cv::MS_total_ion_current));
    EXPECT_EQ(0.0, value(*s, cv::MS_base_peak_m_z));
}

TEST(SpectrumListBTDX, PeakNumbersReadLikeTheSharedConversion) {
    // Each text must give what the library's strtod conversion gives for it.
    const char* texts[] = {"12.5",   " 12.5", "+3",   "-0",     "0",      "0.000", "7.5abc", "1e3",  "1E-3",
                           "0x10",   "1e",    ".5",   "5.",     "1e-310", "inf",   "-INF",   "00012", "123456789.123456789",
                           "4.9e-324"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        double expected = 0;
        bool fails = false;
        try {
            expected = data::toDouble(std::string(text));
        } catch (const boost::bad_lexical_cast&) {
            fails = true;
        }
        const std::string compound =
            std::string("<cmpd cmpdnr=\"1\"><ms_peaks><pk mz=\"") + text + "\" i=\"" + text + "\"/></ms_peaks></cmpd>";
        if (fails) {
            EXPECT_THROW(onlySpectrum(compound), boost::bad_lexical_cast);
            continue;
        }
        SpectrumPtr s = onlySpectrum(compound);
        EXPECT_EQ(expected, s->getMZArray()->data.at(0));
        EXPECT_EQ(expected, s->getIntensityArray()->data.at(0));
    }
}

TEST(SpectrumListBTDX, MissingOrNonNumericNumbersAreBadCasts) {
    const char* compounds[] = {
        "<cmpd cmpdnr=\"1\"><precursor i=\"1\" z=\"2\"/></cmpd>",
        "<cmpd cmpdnr=\"1\"><precursor mz=\"500\" z=\"2\"/></cmpd>",
        "<cmpd cmpdnr=\"1\"><precursor mz=\"500\" i=\"1\"/></cmpd>",
        "<cmpd cmpdnr=\"1\"><precursor mz=\"five\" i=\"1\" z=\"2\"/></cmpd>",
        "<cmpd cmpdnr=\"1\"><precursor mz=\"500\" i=\"1\" z=\"+\"/></cmpd>",
        "<cmpd cmpdnr=\"1\"><ms_peaks><pk i=\"1\"/></ms_peaks></cmpd>",
        "<cmpd cmpdnr=\"1\"><ms_peaks><pk mz=\"100\"/></ms_peaks></cmpd>",
        "<cmpd cmpdnr=\"1\"><ms_peaks><pk mz=\"\" i=\"1\"/></ms_peaks></cmpd>",
        "<cmpd cmpdnr=\"1\"><ms_peaks><pk mz=\"100\" i=\"n/a\"/></ms_peaks></cmpd>",
    };
    for (const char* compound : compounds) {
        SCOPED_TRACE(compound);
        for (bool getBinaryData : {true, false}) {
            EXPECT_THROW(onlySpectrum(compound, getBinaryData), boost::bad_lexical_cast);
        }
    }
}

TEST(SpectrumListBTDX, UnexpectedElementsFailOnlyTheirCompound) {
    MemoryList m(readBytes(testdataPath("btdx/unexpected_elements.xml")));
    ASSERT_EQ(3u, m.list->size());
    for (bool getBinaryData : {true, false}) {
        EXPECT_EQ("[SpectrumList_BTDX::HandlerCompound] Unexpected element name: comment",
                  messageOf([&] { m.list->spectrum(0, getBinaryData); }));
        EXPECT_EQ("[SpectrumList_BTDX::HandlerPeaks] Unexpected element name: peak",
                  messageOf([&] { m.list->spectrum(1, getBinaryData); }));
        SpectrumPtr s = m.list->spectrum(2, getBinaryData);
        EXPECT_EQ("3", s->id);
        EXPECT_EQ(1u, s->defaultArrayLength);
    }

    // A peak outside <ms_peaks> is as unexpected to the compound as any other name.
    EXPECT_EQ("[SpectrumList_BTDX::HandlerCompound] Unexpected element name: pk",
              messageOf([] { onlySpectrum("<cmpd cmpdnr=\"1\"><pk mz=\"1\" i=\"1\"/></cmpd>"); }));
}

TEST(SpectrumListBTDX, SpectraWithoutArraysAreCachedAndShared) {
    MemoryList m(fixtureText());
    SpectrumPtr first = m.list->spectrum(0, false);
    EXPECT_EQ(first, m.list->spectrum(0, false));

    SpectrumPtr withArrays = m.list->spectrum(0, true);
    EXPECT_NE(first, withArrays);
    EXPECT_NE(withArrays, m.list->spectrum(0, true));
    EXPECT_EQ(3u, withArrays->getMZArray()->data.size());

    // Reading with arrays neither replaces nor fills the cached spectrum.
    EXPECT_EQ(first, m.list->spectrum(0, false));
    EXPECT_TRUE(first->getMZArray()->data.empty());

    // A spectrum first read with arrays is read again, and then cached, without them.
    SpectrumPtr second = m.list->spectrum(1, true);
    SpectrumPtr secondCached = m.list->spectrum(1, false);
    EXPECT_NE(second, secondCached);
    EXPECT_TRUE(secondCached->getMZArray()->data.empty());
    EXPECT_EQ(secondCached, m.list->spectrum(1, false));

    // The cache serves the spectrum even when the stream can no longer be read.
    m.stream->str("");
    EXPECT_EQ(first, m.list->spectrum(0, false));
}

TEST(SpectrumListBTDX, DuplicateIdsFindTheLastCompound) {
    MemoryList m(readBytes(testdataPath("btdx/duplicate_cmpdnr.xml")));
    ASSERT_EQ(4u, m.list->size());
    EXPECT_EQ("7", m.list->spectrumIdentity(0).id);
    EXPECT_EQ("7", m.list->spectrumIdentity(2).id);
    EXPECT_EQ(2u, m.list->find("7"));
    EXPECT_EQ(1u, m.list->find("8"));
    // A compound without cmpdnr has the empty id.
    EXPECT_EQ("", m.list->spectrumIdentity(3).id);
    EXPECT_EQ(3u, m.list->find(""));
    // Both compounds of the same id are still read, each from its own place.
    EXPECT_EQ((std::vector<double>{101}), m.list->spectrum(0, true)->getMZArray()->data);
    EXPECT_EQ((std::vector<double>{103}), m.list->spectrum(2, true)->getMZArray()->data);
}

TEST(SpectrumListBTDX, StreamFailuresWhileReadingCompounds) {
    // Index positions past the end of what the stream now holds cannot be sought to.
    {
        MemoryList m(fixtureText());
        m.stream->str("<");
        EXPECT_EQ("[SpectrumList_BTDX::spectrum()] Error seeking to <cmpd>.",
                  messageOf([&] { m.list->spectrum(1, true); }));
    }
    // A document cut short inside its last compound, after a tag or inside one: that
    // compound is counted and raises on its own read instead of passing for one that ends
    // at the cut, and reading it does not spoil the stream for the others.
    for (const std::size_t inside : {0, 8}) {
        const std::string text = fixtureText();
        const std::string lastTag = "<pk mz=\"150.25\" i=\"40\"/>";
        MemoryList m(text.substr(0, text.find(lastTag) + lastTag.size() - inside));
        ASSERT_EQ(2u, m.list->size());
        const std::string cut = "[SpectrumList_BTDX::spectrum()] The file ends inside compound 1: it is cut short.";
        EXPECT_EQ(cut, messageOf([&] { m.list->spectrum(1, true); }));
        SpectrumPtr s = m.list->spectrum(0, true);
        EXPECT_EQ(3u, s->defaultArrayLength);
        EXPECT_EQ(23.0, value(*s, cv::MS_total_ion_current));
        EXPECT_EQ(cut, messageOf([&] { m.list->spectrum(1, false); }));
    }
    // Errors of the XML parser pass through, both while indexing and while reading.
    EXPECT_EQ("[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: root",
              messageOf([] { MemoryList m("<?xml version=\"1.0\"?><root><compounds></root>"); }));
    {
        // The file changes after indexing: a peak loses the slash that closed it.
        std::string text = fixtureText();
        MemoryList m(text);
        const std::string peak = "<pk mz=\"100.1\" i=\"5\"/>";
        text.replace(text.find(peak), peak.size(), "<pk mz=\"100.1\" i=\"5\" >");
        m.stream->str(text);
        EXPECT_EQ("[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: ms_peaks",
                  messageOf([&] { m.list->spectrum(0, true); }));
        EXPECT_EQ("2", m.list->spectrum(1, true)->id);
    }
}

TEST(ReaderBTDX, BuildsItsOwnHeaderWithoutTheCommonProvenance) {
    const std::string path = testdataPath("btdx/compounds.xml");
    MSDataFile msd(path);

    EXPECT_EQ((std::vector<CVParam>{CVParam(cv::MS_MSn_spectrum), CVParam(cv::MS_centroid_spectrum)}),
              msd.fileDescription.fileContent.cvParams);
    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    const SourceFile& sf = *msd.fileDescription.sourceFilePtrs[0];
    EXPECT_EQ("BTDX1", sf.id);
    EXPECT_EQ("compounds.xml", sf.name);
    EXPECT_EQ("file://" + std::filesystem::path(path).parent_path().string(), sf.location);
    EXPECT_TRUE(sf.cvParams.empty());

    EXPECT_EQ("compounds", msd.id);
    EXPECT_EQ("compounds", msd.run.id);
    EXPECT_TRUE(msd.cvs.empty());
    EXPECT_TRUE(msd.softwarePtrs.empty());
    EXPECT_TRUE(msd.dataProcessingPtrs.empty());
    ASSERT_TRUE(msd.run.spectrumListPtr);
    EXPECT_EQ(6u, msd.run.spectrumListPtr->size());
    EXPECT_FALSE(msd.run.spectrumListPtr->dataProcessingPtr());
    ASSERT_TRUE(msd.run.chromatogramListPtr);
    EXPECT_EQ(0u, msd.run.chromatogramListPtr->size());
}

TEST(ReaderBTDX, SourceFileLocationOfRelativeAndBareNames) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string text = fixtureText();
    dir.write("sub/run.1.xml", text);
    dir.write("bare.xml", text);

    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    MSData relative, bare;
    std::string error;
    try {
        Reader_BTDX().read(FileSource::open("sub/run.1.xml", {}), relative);
        Reader_BTDX().read(FileSource::open("bare.xml", {}), bare);
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::filesystem::current_path(saved);
    ASSERT_EQ("", error);

    EXPECT_EQ("file://" + (dir.path() / "sub").string(), relative.fileDescription.sourceFilePtrs.at(0)->location);
    EXPECT_EQ("run.1.xml", relative.fileDescription.sourceFilePtrs.at(0)->name);
    EXPECT_EQ("run.1", relative.id);
    EXPECT_EQ("file:///.", bare.fileDescription.sourceFilePtrs.at(0)->location);
    EXPECT_EQ("bare", bare.run.id);
    // The list was built on the file while it was reachable by its relative name.
    EXPECT_EQ(3u, relative.run.spectrumListPtr->spectrum(0, true)->defaultArrayLength);
}

TEST(ReaderBTDX, GzipFileReadsLikeThePlainOne) {
    MSDataFile plain(testdataPath("btdx/compounds.xml"));
    MSDataFile gz(testdataPath("btdx/compounds.xml.gz"));
    EXPECT_EQ("compounds.xml", gz.id);
    EXPECT_EQ("compounds.xml.gz", gz.fileDescription.sourceFilePtrs.at(0)->name);
    const SpectrumList& a = *plain.run.spectrumListPtr;
    const SpectrumList& b = *gz.run.spectrumListPtr;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = a.size(); i-- > 0;) {  // backwards: every read seeks
        EXPECT_EQ(describe(*a.spectrum(i, true)), describe(*b.spectrum(i, true)));
        EXPECT_EQ(describe(*a.spectrum(i, false)), describe(*b.spectrum(i, false)));
    }
}

TEST(ReaderBTDX, LargeGzipFileSeeksToEveryCompound) {
    // Enough compressed data for the stream to need several inflate restart points.
    std::string compounds;
    const int n = 3000;
    for (int k = 0; k < n; ++k) {
        compounds += "<cmpd cmpdnr=\"" + std::to_string(k) + "\" rt=\"" + std::to_string(k) + "\" rt_unit=\"s\">";
        compounds += "<ms_spectrum msms_stage=\"2\"><ms_peaks>";
        for (int p = 0; p < 20; ++p)
            compounds += "<pk mz=\"" + std::to_string(100 + k * 0.5 + p) + "\" i=\"" + std::to_string((k * 31 + p * 7) % 997) +
                         "\"/>\n";
        compounds += "</ms_peaks></ms_spectrum></cmpd>\n";
    }
    ScratchDir dir;
    const std::string text = document(compounds);
    MSDataFile plain(dir.write("large.xml", text));
    MSDataFile gz(dir.writeGz("large.xml.gz", text));
    const SpectrumList& a = *plain.run.spectrumListPtr;
    const SpectrumList& b = *gz.run.spectrumListPtr;
    ASSERT_EQ(static_cast<std::size_t>(n), a.size());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a.spectrumIdentity(i).sourceFilePosition, b.spectrumIdentity(i).sourceFilePosition);
    for (std::size_t i : {std::size_t(n - 1), std::size_t(0), std::size_t(n / 2), std::size_t(17), std::size_t(n - 2)}) {
        SCOPED_TRACE(i);
        SpectrumPtr s = b.spectrum(i, true);
        EXPECT_EQ(std::to_string(i), s->id);
        EXPECT_EQ(describe(*a.spectrum(i, true)), describe(*s));
    }
}
