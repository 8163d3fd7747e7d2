// The scan-reader adapter over the real mzML files and a small indexed mzML fixture
// opened by name, plain and gzip.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "tests/support/AdapterSummary.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::binding;
using namespace kavro::mzmltest;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::runtimeErrorOf;
using kavro::testsupport::gzipCopyOfTestdata;
using kavro::testsupport::adapterSummary;
using kavro::testsupport::PeakDetail;

namespace {

std::vector<double> interleaved(std::size_t k) {
    std::vector<double> result;
    const std::vector<double> mz = mzOf(k), intensity = intensityOf(k);
    for (std::size_t j = 0; j < mz.size(); ++j) {
        result.push_back(mz[j]);
        result.push_back(static_cast<double>(static_cast<float>(intensity[j])));
    }
    return result;
}

}  // namespace

TEST(VaskAdapterMzML, PlainMzML) {
    VaskAdapter a(testdataPath("LCMS-centroided.mzML"));
    ASSERT_EQ(112u, a.scanCount());
    ScanHeaderStruct h;
    a.getScanHeader(0, h);
    EXPECT_EQ(1, h.seqNum);
    EXPECT_EQ(1, h.acquisitionNum);  // no scan numbers in the ids: the position + 1
    EXPECT_EQ(1, h.msLevel);
    EXPECT_EQ(20, h.peaksCount);
    EXPECT_EQ(4114.53, h.retentionTime);
    EXPECT_EQ(0.0, h.precursorMZ);
    EXPECT_EQ(4778, h.filePosition);
    a.getScanHeader(111, h);
    EXPECT_EQ(112, h.acquisitionNum);
    EXPECT_EQ(24, h.peaksCount);
    EXPECT_EQ(4481.96, h.retentionTime);

    std::vector<double> peaks;
    a.getScanPeaks(0, peaks);
    ASSERT_EQ(40u, peaks.size());
    EXPECT_EQ(643.2492065429688, peaks[0]);
    EXPECT_EQ(18.07308006286621, peaks[1]);
    EXPECT_EQ(644.2808227539062, peaks[2]);
    EXPECT_EQ(658.2501831054688, peaks[38]);
    EXPECT_EQ(24.43641471862793, peaks[39]);

    RunHeaderStruct run;
    a.getRunHeader(run);
    EXPECT_EQ(112, run.scanCount);
    EXPECT_EQ(4114.53, run.dStartTime);
    EXPECT_EQ(4481.96, run.dEndTime);
}

TEST(VaskAdapterMzML, IndexedMzML) {
    VaskAdapter a(testdataPath("FileConverter_29_output.mzML"));
    ASSERT_EQ(100u, a.scanCount());
    EXPECT_EQ(4u, a.index(5));
    ScanHeaderStruct h;
    a.getScanHeader(1, h);
    EXPECT_EQ(2, h.msLevel);
    EXPECT_EQ(290, h.peaksCount);
    EXPECT_EQ(0.2, h.retentionTime);
    EXPECT_EQ(412.5, h.precursorMZ);
    EXPECT_EQ(0, h.precursorScanNum);  // the precursor names no spectrum
    EXPECT_EQ(5543, h.filePosition);
    a.getScanHeader(98, h);
    EXPECT_EQ(1, h.msLevel);
    EXPECT_EQ(49.0, h.retentionTime);
    EXPECT_EQ(305112, h.filePosition);
    std::vector<double> peaks;
    a.getScanPeaks(1, peaks);  // MS-Numpress arrays followed by zlib
    ASSERT_EQ(580u, peaks.size());
    RunHeaderStruct run;
    a.getRunHeader(run);
    EXPECT_EQ(0.0, run.dStartTime);
    EXPECT_EQ(49.2, run.dEndTime);
}

TEST(VaskAdapterMzML, ExtraArraysOfOtherTypes) {
    for (const char* name : {"MzMLFile_6_compressed.mzML", "MzMLFile_6_uncompressed.mzML.gz"}) {
        SCOPED_TRACE(name);
        VaskAdapter a(testdataPath(name));
        ASSERT_EQ(4u, a.scanCount());
        std::vector<double> peaks;
        a.getScanPeaks(0, peaks);
        ASSERT_EQ(200u, peaks.size());
        for (std::size_t j = 0; j < 100; ++j) {
            EXPECT_EQ(static_cast<double>(j), peaks[2 * j]);
            EXPECT_EQ(static_cast<double>(j), peaks[2 * j + 1]);
        }
        // Beside extra arrays of integers and strings.
        a.getScanPeaks(3, peaks);
        ASSERT_EQ(200u, peaks.size());
        EXPECT_EQ(99.0, peaks[198]);
        ScanHeaderStruct h;
        a.getScanHeader(3, h);
        EXPECT_EQ(4.0, h.retentionTime);
    }
}

TEST(VaskAdapterMzML, ChromatogramsOnly) {
    VaskAdapter a(testdataPath("Spyogenes.chrom.mzML"));
    EXPECT_EQ(0u, a.scanCount());
    RunHeaderStruct run;
    std::memset(&run, 0, sizeof run);
    a.getRunHeader(run);
    EXPECT_EQ(0, run.scanCount);
}

TEST(VaskAdapterMzML, GzipFilesGiveTheSameRecords) {
    ScratchDir dir;
    for (const char* name : {"LCMS-centroided.mzML", "FileConverter_29_output.mzML", "MzMLFile_6_compressed.mzML"}) {
        SCOPED_TRACE(name);
        const std::string plain = testdataPath(name);
        const std::string gz = gzipCopyOfTestdata(dir, name);
        EXPECT_EQ(adapterSummary(VaskAdapter(plain), PeakDetail::EveryValue),
                  adapterSummary(VaskAdapter(gz), PeakDetail::EveryValue));
    }
}

// Scan numbers from native ids, precursors found by their spectrum reference, and an
// empty spectrum whose arrays are zlib streams of nothing.
TEST(VaskAdapterMzML, PrecursorsAndEmptySpectra) {
    Document d;
    d.head = header();
    d.head.replace(d.head.find("</fileDescription>"), 0,
                   "<sourceFileList count=\"1\"><sourceFile id=\"sf1\" name=\"run.raw\" location=\"file:///x\">"
                   "<cvParam cvRef=\"MS\" accession=\"MS:1000776\" name=\"scan number only nativeID format\"/>"
                   "</sourceFile></sourceFileList>\n");
    d.head.replace(d.head.find("<run id=\"run1\""), 14, "<run id=\"run1\" defaultSourceFileRef=\"sf1\"");
    const std::string precursor =
        "<precursorList count=\"1\"><precursor spectrumRef=\"scan=11\"><selectedIonList count=\"1\"><selectedIon>"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000744\" value=\"445.34\"/>"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000041\" value=\"2\"/></selectedIon></selectedIonList>"
        "<activation><cvParam cvRef=\"MS\" accession=\"MS:1000045\" value=\"35\"/></activation>"
        "</precursor></precursorList>\n";
    for (std::size_t k = 0; k < 3; ++k) {
        d.spectra.push_back(spectrumElement(k, "scan=" + std::to_string(k + 11), "", k == 1 ? precursor : ""));
        d.spectrumIds.push_back("scan=" + std::to_string(k + 11));
    }
    const std::string emptyArray = "<binaryDataArray encodedLength=\"12\"><cvParam cvRef=\"MS\" accession=\"%s\"/>"
                                   "<cvParam cvRef=\"MS\" accession=\"MS:1000523\"/>"
                                   "<cvParam cvRef=\"MS\" accession=\"MS:1000574\"/>"
                                   "<binary>eJwDAAAAAAE=</binary></binaryDataArray>\n";
    std::string mzArray = emptyArray, intensityArray = emptyArray;
    mzArray.replace(mzArray.find("%s"), 2, "MS:1000514");
    intensityArray.replace(intensityArray.find("%s"), 2, "MS:1000515");
    d.spectra.push_back("<spectrum index=\"3\" id=\"scan=14\" defaultArrayLength=\"0\">"
                        "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" value=\"1\"/>"
                        "<binaryDataArrayList count=\"2\">" +
                        mzArray + intensityArray + "</binaryDataArrayList></spectrum>\n");
    d.spectrumIds.push_back("scan=14");

    ScratchDir dir;
    for (const std::string& path : {dir.write("run.mzML", d.indexed()), dir.writeGz("run.mzML.gz", d.indexed()),
                                    dir.write("plain.mzML", d.plain())}) {
        SCOPED_TRACE(path);
        VaskAdapter a(path);
        ASSERT_EQ(4u, a.scanCount());
        EXPECT_EQ(1u, a.index(12));
        EXPECT_EQ(4u, a.index(99));  // no such scan: the list size
        ScanHeaderStruct h;
        a.getScanHeader(1, h);
        EXPECT_EQ(12, h.acquisitionNum);
        EXPECT_EQ(2, h.msLevel);
        EXPECT_EQ(1.5, h.retentionTime);
        EXPECT_EQ(11, h.precursorScanNum);
        EXPECT_EQ(445.34, h.precursorMZ);
        EXPECT_EQ(2, h.precursorCharge);
        EXPECT_EQ(35.0, h.collisionEnergy);
        std::vector<double> peaks;
        for (std::size_t k = 0; k < 3; ++k) {
            a.getScanPeaks(k, peaks);
            EXPECT_EQ(interleaved(k), peaks);
        }
        a.getScanPeaks(3, peaks);
        EXPECT_TRUE(peaks.empty());
        a.getScanHeader(3, h);
        EXPECT_EQ(14, h.acquisitionNum);
        EXPECT_EQ(0, h.peaksCount);
    }
}

// Runs that declare more spectra than they hold (cut down by hand, or one spectrum left
// of a large run): the scans are the spectra present, in file order.
TEST(VaskAdapterMzML, CountLargerThanTheSpectraPresent) {
    Document d;
    d.spectra = {spectrumElement(0, "scan=11"), spectrumElement(1, "scan=12"), spectrumElement(7, "scan=18")};
    d.spectrumIds = {"scan=11", "scan=12", "scan=18"};
    d.spectrumListAttributes = "count=\"2918\"";
    ScratchDir dir;
    for (const std::string& path : {dir.write("run.mzML", d.indexed()), dir.write("plain.mzML", d.plain())}) {
        SCOPED_TRACE(path);
        VaskAdapter a(path);
        ASSERT_EQ(3u, a.scanCount());
        std::vector<double> peaks;
        a.getScanPeaks(2, peaks);
        EXPECT_EQ(interleaved(7), peaks);
        RunHeaderStruct r{};
        a.getRunHeader(r);
        EXPECT_EQ(3, r.scanCount);
        EXPECT_EQ(7.5, r.dEndTime);
    }
}

// A merged run: every spectrum names its own source file and the run names none as its
// default. Every spectrum is a scan. With a default, spectra of another file are no scans,
// whichever way the list finds its spectra (the trailing index, or a scan of the document
// as for gzip files, which sees what each spectrum names).
TEST(VaskAdapterMzML, MergedRunWithoutDefaultSourceFile) {
    Document d;
    d.head.replace(d.head.find("</fileDescription>"), 0,
                   "<sourceFileList count=\"2\"><sourceFile id=\"a\" name=\"a.raw\" location=\"file:///x\"/>"
                   "<sourceFile id=\"b\" name=\"b.raw\" location=\"file:///x\"/></sourceFileList>\n");
    for (std::size_t k = 0; k < 4; ++k)
        d.addSpectrum("scan=" + std::to_string(k + 1), k % 2 == 1 ? " sourceFileRef=\"b\"" : " sourceFileRef=\"a\"");
    ScratchDir dir;
    const std::string mergedIndexed = d.indexed(), mergedPlain = d.plain();
    d.head.replace(d.head.find("<run id=\"run1\""), 14, "<run id=\"run1\" defaultSourceFileRef=\"a\"");
    const std::string defaultIndexed = d.indexed(), defaultPlain = d.plain();
    const struct {
        std::string path;
        std::size_t scans;
    } cases[] = {
        {dir.write("merged.mzML", mergedIndexed), 4},       {dir.writeGz("merged.mzML.gz", mergedIndexed), 4},
        {dir.write("merged_plain.mzML", mergedPlain), 4},   {dir.write("default.mzML", defaultIndexed), 2},
        {dir.writeGz("default.mzML.gz", defaultIndexed), 2}, {dir.write("default_plain.mzML", defaultPlain), 2},
        {dir.writeGz("default_plain.mzML.gz", defaultPlain), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VaskAdapter a(c.path);
        EXPECT_EQ(c.scans, a.scanCount());
        ScanHeaderStruct last{};
        a.getScanHeader(3, last);
        EXPECT_EQ(4, last.acquisitionNum);
    }
}

// A trailing index that leads astray: opening looks at every entry's start tag and, when
// one is wrong, reads the spectra one by one as before, finding them by a scan, so the
// records equal those of the true index.
TEST(VaskAdapterMzML, TrailingIndexThatLeadsAstray) {
    const Document d = Document::withSpectra(4);
    const struct {
        const char* name;
        std::function<void(std::vector<IndexEntry>&)> edit;
    } cases[] = {
        {"two entries swapped", [](std::vector<IndexEntry>& e) { std::swap(e[1].offset, e[2].offset); }},
        {"into a spectrum", [](std::vector<IndexEntry>& e) { e[2].offset = std::to_string(std::stoll(e[2].offset) + 40); }},
        {"last entry missing", [](std::vector<IndexEntry>& e) { e.pop_back(); }},
        {"last entry repeats one before", [](std::vector<IndexEntry>& e) { e[3].offset = e[2].offset; }},
        {"beyond the end", [](std::vector<IndexEntry>& e) { e[3].offset = "99999999"; }},
        {"no entries", [](std::vector<IndexEntry>& e) { e.clear(); }},
    };
    ScratchDir dir;
    const std::string expected = adapterSummary(VaskAdapter(dir.write("true.mzML", d.indexed())), PeakDetail::EveryValue);
    EXPECT_NE(std::string::npos, expected.find("scanCount 4\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexEdits edits;
        edits.spectra = c.edit;
        const std::string path = dir.write("astray.mzML", d.indexed(edits));
        EXPECT_TRUE(expected == adapterSummary(VaskAdapter(path), PeakDetail::EveryValue));
    }

    // Five declared, four present: an index whose fifth entry leads to the fourth spectrum
    // again gives the four found, as the index that lists four does.
    Document five = d;
    five.spectrumListAttributes = "count=\"5\"";
    const std::string four = adapterSummary(VaskAdapter(dir.write("four.mzML", five.indexed())), PeakDetail::EveryValue);
    EXPECT_NE(std::string::npos, four.find("scanCount 4\n"));
    IndexEdits repeat;
    repeat.spectra = [](std::vector<IndexEntry>& e) { e.push_back(IndexEntry{"scan=5", e[3].offset, ""}); };
    EXPECT_TRUE(four == adapterSummary(VaskAdapter(dir.write("repeat.mzML", five.indexed(repeat))), PeakDetail::EveryValue));
}

// A gzip file's spectra are found by scanning them at open; a spectrum the scan cannot
// pass leaves the trailing index to find the others, as for the plain file.
TEST(VaskAdapterMzML, GzipSpectrumTheScanCannotPass) {
    Document d = Document::withSpectra(3);
    d.spectra[1].insert(d.spectra[1].find('>') + 1, "<userParam name=\"x\" value/>");
    ScratchDir dir;
    const std::string plain = dir.write("broken.mzML", d.indexed());
    const std::string gz = dir.writeGz("broken.mzML.gz", d.indexed());
    const std::string summary = adapterSummary(VaskAdapter(plain), PeakDetail::EveryValue);
    EXPECT_EQ(summary, adapterSummary(VaskAdapter(gz), PeakDetail::EveryValue));
    EXPECT_NE(std::string::npos, summary.find("scanCount 3\n"));
    EXPECT_NE(std::string::npos, summary.find("SAXParser"));  // spectrum 1 alone fails
    VaskAdapter a(gz);
    std::vector<double> peaks;
    a.getScanPeaks(2, peaks);
    EXPECT_EQ(interleaved(2), peaks);
}

// mzML 1.0: the precursor names its spectrum by id attribute; the scan number is that of
// the spectrum's native id.
TEST(VaskAdapterMzML, Mzml10PrecursorScanNumber) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<mzML xsi:schemaLocation=\"http://psi.hupo.org/schema_revision/mzML_1.0.0 "
        "mzML1.0.0.xsd\" version=\"1.0\"><run id=\"r\"><spectrumList count=\"2\">"
        "<spectrum index=\"0\" id=\"S1\" nativeID=\"17\" defaultArrayLength=\"0\">"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" value=\"1\"/></spectrum>"
        "<spectrum index=\"1\" id=\"S2\" nativeID=\"18\" defaultArrayLength=\"0\">"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" value=\"2\"/><spectrumDescription>"
        "<precursorList count=\"1\"><precursor spectrumRef=\"S1\"><selectedIonList count=\"1\"><selectedIon>"
        "<cvParam cvRef=\"MS\" accession=\"MS:1000744\" value=\"445.3\"/></selectedIon></selectedIonList>"
        "</precursor></precursorList></spectrumDescription></spectrum>"
        "</spectrumList></run></mzML>";
    ScratchDir dir;
    VaskAdapter a(dir.write("old.mzML", text));
    ScanHeaderStruct h;
    a.getScanHeader(1, h);
    EXPECT_EQ(18, h.acquisitionNum);
    EXPECT_EQ(17, h.precursorScanNum);
    EXPECT_EQ(445.3, h.precursorMZ);
}

// defaultArrayLength 0 with arrays that declare their own lengths: no peaks.
TEST(VaskAdapterMzML, DeclaredLengthZeroGivesNoPeaks) {
    Document d = Document::withSpectra(2);
    d.spectra[1].replace(d.spectra[1].find("defaultArrayLength=\"2\""), 22, "defaultArrayLength=\"0\"");
    ScratchDir dir;
    VaskAdapter a(dir.write("run.mzML", d.indexed()));
    std::vector<double> peaks = {7};
    a.getScanPeaks(1, peaks);
    EXPECT_TRUE(peaks.empty());
    ScanHeaderStruct h;
    a.getScanHeader(1, h);
    EXPECT_EQ(0, h.peaksCount);
}
