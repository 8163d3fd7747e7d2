// The scan-reader adapter over the real mzXML files and small mzXML fixtures opened by
// name, plain and gzip.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "tests/support/AdapterSummary.hpp"
#include "tests/msdata/mzxml/MzXMLFixtures.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::binding;
using namespace kavro::mzxmltest;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::gzipCopyOfTestdata;
using kavro::testsupport::adapterSummary;
using kavro::testsupport::PeakDetail;

TEST(VaskAdapterMzXML, MzXMLFile1) {
    for (const char* name : {"MzXMLFile_1.mzXML", "MzXMLFile_1_compressed.mzXML"}) {
        SCOPED_TRACE(name);
        VaskAdapter a(testdataPath(name));
        ASSERT_EQ(4u, a.scanCount());
        // Positions follow file order, so the first scan, numbered 10, sits at 0. A number the
        // file lacks answers with scanCount(), 4 here, which is one past the last position.
        EXPECT_EQ(0u, a.index(10));
        EXPECT_EQ(3u, a.index(13));
        EXPECT_EQ(4u, a.index(14));  // no such scan

        const int numbers[] = {10, 11, 12, 13};
        const int levels[] = {1, 1, 1, 2};
        // Scan 13's retention time of 5 seconds is lower than the 60 to 180 of the earlier scans,
        // and the run header's end time below depends on that.
        const double times[] = {60, 120, 180, 5};
        const int counts[] = {1, 3, 5, 5};
        ScanHeaderStruct h;
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            a.getScanHeader(i, h);
            // seqNum is the position plus one and does not follow the scan number: position 0 has
            // seqNum 1 but acquisitionNum 10.
            EXPECT_EQ(static_cast<int>(i + 1), h.seqNum);
            EXPECT_EQ(numbers[i], h.acquisitionNum);
            EXPECT_EQ(levels[i], h.msLevel);
            EXPECT_EQ(times[i], h.retentionTime);
            EXPECT_EQ(counts[i], h.peaksCount);
        }
        // Only the MS2 scan at position 3 carries precursor values, so they are checked once
        // outside the loop.
        a.getScanHeader(3, h);
        EXPECT_EQ(101.0, h.precursorMZ);
        EXPECT_EQ(1, h.precursorCharge);
        EXPECT_EQ(100.0, h.precursorIntensity);
        EXPECT_EQ(0, h.precursorScanNum);  // precursorScanNum absent: scan 0, not in the file

        std::vector<double> peaks;
        // Peaks come flattened as m/z then intensity, so one peak yields two values. Each call
        // leaves only the requested scan's values in the reused vector, as scan 1's six values
        // after scan 0's two show.
        a.getScanPeaks(0, peaks);
        EXPECT_EQ(std::vector<double>({120, 100}), peaks);
        a.getScanPeaks(1, peaks);
        EXPECT_EQ(std::vector<double>({110, 100, 120, 200, 130, 100}), peaks);
        a.getScanPeaks(3, peaks);
        EXPECT_EQ(std::vector<double>({100, 100, 110, 200, 120, 300, 130, 200, 140, 100}), peaks);

        RunHeaderStruct run;
        a.getRunHeader(run);
        EXPECT_EQ(4, run.scanCount);
        // Start and end times are the first and last scans' times, 60 and 5, not the smallest and
        // largest, so scan 13's 5 seconds becomes the end time.
        EXPECT_EQ(60.0, run.dStartTime);
        EXPECT_EQ(5.0, run.dEndTime);

        InstrumentStruct instrument;
        a.getInstrument(instrument);
        // The instrument fields are C strings, hence EXPECT_STREQ; EXPECT_EQ would compare
        // pointers.
        EXPECT_STREQ("MS-Vendor", instrument.manufacturer);
        EXPECT_STREQ("MS 1", instrument.model);
        EXPECT_STREQ("electrospray ionization", instrument.ionisation);
        EXPECT_STREQ("quadrupole ion trap", instrument.analyzer);
        EXPECT_STREQ("faraday cup", instrument.detector);
    }
}

TEST(VaskAdapterMzXML, MzXMLFile3) {
    VaskAdapter a(testdataPath("MzXMLFile_3_64bit.mzXML"));
    ASSERT_EQ(3u, a.scanCount());
    // Durations add up by unit: PT2M1S is 2 × 60 + 1 = 121 and PT1H61S is 3600 + 61 = 3661, so 61
    // seconds is accepted without carrying into minutes.
    const double times[] = {1, 121, 3661};  // PT1S, PT2M1S, PT1H61S
    ScanHeaderStruct h;
    for (std::size_t i = 0; i < 3; ++i) {
        a.getScanHeader(i, h);
        EXPECT_EQ(static_cast<int>(i + 1), h.acquisitionNum);
        EXPECT_EQ(times[i], h.retentionTime);
    }
    std::vector<double> peaks;
    a.getScanPeaks(1, peaks);  // 64-bit
    EXPECT_EQ(std::vector<double>({110, 100, 120, 200, 130, 100}), peaks);
    a.getScanPeaks(0, peaks);
    // 100.0000991821289 is exactly a single-precision value widened to double, so this exact
    // comparison expects scan 0's values at 32-bit precision, unlike the 64-bit scan above.
    EXPECT_EQ(std::vector<double>({120, 100.0000991821289}), peaks);
}

TEST(VaskAdapterMzXML, Pyteomics) {
    VaskAdapter a(testdataPath("pyteomics-test.mzXML"));
    ASSERT_EQ(2u, a.scanCount());
    // index(20) finds the second scan, since this file's scans are numbered 19 and 20.
    EXPECT_EQ(1u, a.index(20));
    ScanHeaderStruct h;
    a.getScanHeader(0, h);
    EXPECT_EQ(19, h.acquisitionNum);
    EXPECT_EQ(1, h.msLevel);
    EXPECT_EQ(1313, h.peaksCount);
    EXPECT_EQ(353.43, h.retentionTime);
    EXPECT_EQ(400.0, h.lowMZ);
    EXPECT_EQ(1800.0, h.highMZ);
    EXPECT_EQ(445.347, h.basePeakMZ);
    EXPECT_EQ(120053.0, h.basePeakIntensity);
    EXPECT_EQ(1.66755e7, h.totIonCurrent);
    EXPECT_EQ(1211, h.filePosition);
    a.getScanHeader(1, h);
    EXPECT_EQ(20, h.acquisitionNum);
    EXPECT_EQ(2, h.msLevel);
    EXPECT_EQ(43, h.peaksCount);
    EXPECT_EQ(356.68, h.retentionTime);
    EXPECT_EQ(35.0, h.collisionEnergy);
    EXPECT_EQ(445.35, h.precursorMZ);
    EXPECT_EQ(120053.0, h.precursorIntensity);
    EXPECT_EQ(0, h.precursorCharge);
    EXPECT_EQ(428.905, h.basePeakMZ);
    EXPECT_EQ(764637.0, h.totIonCurrent);
    EXPECT_EQ(15570, h.filePosition);

    std::vector<double> peaks;
    a.getScanPeaks(0, peaks);
    // 2626 values are the 1313 peaks of peaksCount times two. Indices 2624 and 2625 hold the last
    // m/z and intensity pair.
    ASSERT_EQ(2626u, peaks.size());
    EXPECT_EQ(400.38958740234375, peaks[0]);
    EXPECT_EQ(11411.0, peaks[1]);
    EXPECT_EQ(1795.557373046875, peaks[2624]);
    EXPECT_EQ(3686.0, peaks[2625]);
    a.getScanPeaks(1, peaks);
    // 86 values are this scan's 43 peaks times two.
    ASSERT_EQ(86u, peaks.size());
    EXPECT_EQ(223.08883666992188, peaks[0]);
    EXPECT_EQ(3071.0, peaks[1]);
    double intensitySum = 0;
    // Odd indices hold the intensities, so the loop sums intensity alone.
    for (std::size_t k = 1; k < peaks.size(); k += 2) intensitySum += peaks[k];
    EXPECT_EQ(764637.0, intensitySum);  // the scan's totIonCurrent

    RunHeaderStruct run;
    a.getRunHeader(run);
    EXPECT_EQ(353.43, run.dStartTime);
    EXPECT_EQ(356.68, run.dEndTime);
    InstrumentStruct instrument;
    a.getInstrument(instrument);
    EXPECT_STREQ("LCQ Deca", instrument.model);
}

// Each file is gzip-compressed into a scratch directory, and both forms are summarized with every
// peak value, so reading through gzip must not change any header field or peak.
TEST(VaskAdapterMzXML, GzipFilesGiveTheSameRecords) {
    ScratchDir dir;
    for (const char* name : {"MzXMLFile_1.mzXML", "MzXMLFile_1_compressed.mzXML", "MzXMLFile_3_64bit.mzXML",
                             "pyteomics-test.mzXML"}) {
        SCOPED_TRACE(name);
        const std::string plain = testdataPath(name);
        const std::string gz = gzipCopyOfTestdata(dir, name);
        EXPECT_EQ(adapterSummary(VaskAdapter(plain), PeakDetail::EveryValue),
                  adapterSummary(VaskAdapter(gz), PeakDetail::EveryValue));
    }
}

// A parent file of unknown type leaves the document without scan numbers: positions
// count as scan numbers, and each MS2 scan's precursor is found by looking back for
// the nearest MS1 scan.
TEST(VaskAdapterMzXML, PrecursorsFoundWithoutNativeIds) {
    // The document numbers its scans 100 to 104, yet with this parent the expected acquisition
    // numbers are positions plus one, 1 to 5.
    const std::string doc = mzXMLDocument(
        "<parentFile fileName=\"notes.txt\" fileType=\"RAWData\"/>",
        {scanElement("num=\"100\" msLevel=\"1\" peaksCount=\"1\"", peaksElement({500, 1})),
         scanElement("num=\"101\" msLevel=\"2\" peaksCount=\"1\"",
                     "<precursorMz precursorCharge=\"2\">500</precursorMz>" + peaksElement({200, 2})),
         scanElement("num=\"102\" msLevel=\"2\" peaksCount=\"1\"", "<precursorMz>500</precursorMz>" + peaksElement({201, 3})),
         scanElement("num=\"103\" msLevel=\"1\" peaksCount=\"1\"", peaksElement({600, 4})),
         scanElement("num=\"104\" msLevel=\"2\" peaksCount=\"1\"", "<precursorMz>600</precursorMz>" + peaksElement({202, 5}))},
        false);
    ScratchDir dir;
    // The same document is read plain and gzip-compressed, and both must give the same positions
    // and precursors.
    for (const std::string& path : {dir.write("run.mzXML", doc), dir.writeGz("run.mzXML.gz", doc)}) {
        SCOPED_TRACE(path);
        VaskAdapter a(path);
        ASSERT_EQ(5u, a.scanCount());
        // MS1 scans have no precursor, shown as 0. The MS2 scans at positions 1 and 2 look back to
        // the MS1 numbered 1, and the one at position 4 looks back to the MS1 numbered 4.
        const int precursorScan[] = {0, 1, 1, 0, 4};
        ScanHeaderStruct h;
        // Headers are requested out of order, so the look-back must give the same answer whichever
        // scans were read before.
        for (std::size_t i : {4, 2, 1, 0, 3}) {
            a.getScanHeader(i, h);
            EXPECT_EQ(static_cast<int>(i + 1), h.acquisitionNum);
            EXPECT_EQ(precursorScan[i], h.precursorScanNum) << i;
        }
        a.getScanHeader(1, h);
        // Only this scan's precursorMz carries precursorCharge, and its 2 must come through.
        EXPECT_EQ(2, h.precursorCharge);
    }
}

// Parents that peers write (an mzML file) or that name no type: the scans carry their
// numbers, and the file reads with them.
TEST(VaskAdapterMzXML, ParentFilesOfOtherWriters) {
    for (const char* parent : {"<parentFile fileName=\"file:///d/run.mzML\" fileType=\"processedData\" fileSha1=\"x\"/>",
                               "<parentFile fileName=\"run.mzXML\" fileType=\"\" fileSha1=\"x\"/>"}) {
        SCOPED_TRACE(parent);
        const std::string doc = mzXMLDocument(
            parent,
            {scanElement("num=\"100\" msLevel=\"1\" peaksCount=\"1\"", peaksElement({500, 1})),
             scanElement("num=\"101\" msLevel=\"2\" peaksCount=\"1\"",
                         "<precursorMz precursorScanNum=\"100\">500</precursorMz>" + peaksElement({200, 2}))},
            true, {"100", "101"});
        ScratchDir dir;
        VaskAdapter a(dir.write("run.mzXML", doc));
        ASSERT_EQ(2u, a.scanCount());
        // Here index() takes the document's own numbers, so 101 finds position 1, unlike the
        // previous test, where numbers were positions.
        EXPECT_EQ(1u, a.index(101));
        ScanHeaderStruct h;
        a.getScanHeader(1, h);
        EXPECT_EQ(101, h.acquisitionNum);
        // precursorScanNum comes from the attribute, 100, not from a look-back.
        EXPECT_EQ(100, h.precursorScanNum);
    }
}
