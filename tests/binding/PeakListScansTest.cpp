// Scan numbers from the peak list scans (MGF SCANS) where a native id numbers no scan:
// what MsFile serves and finds, while the scan-reader records keep the id's number.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "msdata/model/MSData.hpp"
#include "msdata/model/SpectrumListSimple.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "summary/values/ScanNumber.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro;
using kavro::binding::ScanHeaderStruct;
using kavro::binding::VaskAdapter;
using kavro::summary::MsFileReader;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

// firstPeakListScan reads the number that starts the SCANS text after leading blanks and stops at
// the first non-digit. A range, a list or a trailing letter therefore gives its first number. A
// sign, a non-digit start, empty text or a number too large for int, as 99999999999, gives
// nullopt.
TEST(PeakListScans, FirstNumber) {
    struct Case {
        const char* scans;
        std::optional<int> first;
    } cases[] = {
        {"1200", 1200},      {"1200-1205", 1200}, {"1200,1210", 1200},         {" \t7", 7},
        {"0", 0},            {"12a", 12},         {"", std::nullopt},          {"x12", std::nullopt},
        {"-5", std::nullopt}, {"+5", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.first, summary::firstPeakListScan(c.scans)) << c.scans;
}

TEST(PeakListScans, ScanNumberWhereTheIdNumbersNoScan) {
    // Only controllerNumber=1 makes this Thermo id number a scan. The cases with
    // controllerNumber=2 fall back like ids without a number.
    const std::string thermo = "controllerType=0 controllerNumber=1 scan=";
    struct Case {
        cv::CVID format;
        std::string id;
        std::size_t index;
        const char* scans;
        int expected;
    } cases[] = {
        // "index=N" numbers positions: SCANS when it begins with a number.
        {cv::MS_multiple_peak_list_nativeID_format, "index=4", 4, "1200-1205", 1200},
        {cv::MS_multiple_peak_list_nativeID_format, "index=4", 4, "", 4},
        {cv::MS_multiple_peak_list_nativeID_format, "index=4", 4, "none", 4},
        // An id with a scan number keeps it.
        {cv::MS_Thermo_nativeID_format, thermo + "17", 0, "1200", 17},
        {cv::MS_scan_number_only_nativeID_format, "scan=9", 0, "55", 9},
        // An id without one, or a damaged one, numbers no scan.
        {cv::MS_Thermo_nativeID_format, "controllerType=0 controllerNumber=2 scan=5", 3, "1200", 1200},
        {cv::MS_Thermo_nativeID_format, "controllerType=0 controllerNumber=2 scan=5", 3, "", 4},
        {cv::MS_Thermo_nativeID_format, thermo + "x", 3, "1200", 1200},
        {cv::MS_Thermo_nativeID_format, thermo + "x", 3, "", 4},
        {cv::MS_scan_number_only_nativeID_format, "scan", 3, "8", 8},
        {cv::CVID_Unknown, "spectrum_a", 2, "55", 55},
        {cv::CVID_Unknown, "spectrum_a", 2, "", 3},
    };
    // Where the id numbers no scan, the result is the first SCANS number, or else the position
    // plus one: index 3 with empty SCANS gives 4. The index=N format instead gives 4 for index 4,
    // not 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " / " + c.scans);
        EXPECT_EQ(c.expected, summary::scanNumberOrFirstPeakListScan(c.format, c.id, c.index, c.scans));
    }
}

// testdata/scans-and-titles.mgf: SCANS=1200, SCANS=1300-1305, SCANS=1,7, none.
TEST(PeakListScans, MsFileFindsMgfSpectraByScans) {
    ScratchDir dir;
    for (const std::string& path : {testdataPath("scans-and-titles.mgf"),
                                    kavro::testsupport::gzipCopyOfTestdata(dir, "scans-and-titles.mgf")}) {
        SCOPED_TRACE(path);
        const MsFileReader reader(path);
        ASSERT_EQ(4u, reader.spectrumCount());
        // Position 2's SCANS=1,7 gives 1. Position 3, without SCANS, gives 3, as the index=N cases
        // above do.
        const int numbers[] = {1200, 1300, 1, 3};
        const char* titles[] = {"Single scan", "Merged range", "Scan list whose first number is a position",
                                "Without scans"};
        for (std::size_t i = 0; i < 4; ++i) {
            const summary::SpectrumSummary s = reader.spectrum(i);
            EXPECT_EQ("index=" + std::to_string(i), s.id);
            EXPECT_EQ(numbers[i], s.scanNumber) << i;
            EXPECT_EQ(titles[i], s.title) << i;
        }
        // Only the first number of SCANS is found. 1303 and 1305 inside a range miss, as does 7,
        // the second number of a list. 0, 2, 1201 and -1, which no spectrum starts with, also
        // miss, and each miss answers spectrumCount(), 4.
        struct Lookup {
            int scanNumber;
            std::size_t position;  // 4: none
        } lookups[] = {{1200, 0}, {1300, 1}, {1, 2}, {3, 3},    {1303, 4}, {1305, 4},
                       {7, 4},    {1201, 4}, {0, 4}, {2, 4},    {-1, 4}};
        for (const Lookup& l : lookups)
            EXPECT_EQ(l.position, reader.findByScanNumber(l.scanNumber)) << "scan number " << l.scanNumber;
    }
}

// The scan-reader records of the same file number by the id, as before SCANS was read.
TEST(PeakListScans, AdapterRecordsKeepTheIdNumbers) {
    // The adapter ignores SCANS: acquisitionNum is the id's number, equal to the position, and
    // seqNum is the position plus one. index(1200) misses with scanCount(), 4.
    const VaskAdapter adapter(testdataPath("scans-and-titles.mgf"));
    ASSERT_EQ(4u, adapter.scanCount());
    const double precursors[] = {445.12, 512.3, 600.7, 700.1};
    for (std::size_t i = 0; i < 4; ++i) {
        ScanHeaderStruct h{};
        adapter.getScanHeader(i, h);
        EXPECT_EQ(static_cast<int>(i), h.acquisitionNum);
        EXPECT_EQ(static_cast<int>(i + 1), h.seqNum);
        EXPECT_EQ(precursors[i], h.precursorMZ);
        EXPECT_EQ(static_cast<std::size_t>(i), adapter.index(static_cast<int>(i)));
    }
    EXPECT_EQ(4u, adapter.index(1200));
}

// A document in memory: its list holds the values of its spectra, so lookup agrees with
// the summaries.
TEST(PeakListScans, MsFileOverADocumentInMemory) {
    // The spectra are built in memory with ids such as "spectrum 0", which number no scan, so
    // numbering rests on SCANS or the position.
    auto msd = std::make_shared<msdata::MSData>();
    auto list = std::make_shared<msdata::SpectrumListSimple>();
    msd->run.spectrumListPtr = list;
    const char* scans[] = {"40", "", "20-22"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto s = std::make_shared<msdata::Spectrum>();
        s->index = i;
        s->id = "spectrum " + std::to_string(i);
        // Empty SCANS text is left unset, so spectrum 1 has no peak list scans and takes position
        // plus one, 2.
        if (*scans[i]) s->set(cv::MS_peak_list_scans, scans[i]);
        list->spectra.push_back(s);
    }
    const MsFileReader reader(msd);
    // Spectrum 2's range 20-22 gives its first number, 20, matching firstPeakListScan.
    const int numbers[] = {40, 2, 20};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(numbers[i], reader.spectrum(i).scanNumber) << i;
        EXPECT_EQ(i, reader.findByScanNumber(numbers[i])) << i;
    }
    // Scan number 1 matches no spectrum, so the lookup answers the count, 3.
    EXPECT_EQ(3u, reader.findByScanNumber(1));
}
