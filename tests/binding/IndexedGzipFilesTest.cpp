// Self-indexed gzip mzML files (one member per spectrum, the member table in the first
// header's comment) read through the scan-reader adapter and the file reader: every scan
// header and peak sum as the plain file gives them, and a damaged member raises.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "tests/support/AdapterSummary.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/errors.hpp"
#include "util/gzip/gzip_member_table.hpp"
#include "util/input_source.hpp"

using namespace kavro::testsupport;
using kavro::binding::VaskAdapter;
using kavro::util::GzipMemberTable;

namespace {

std::string summaryOf(const std::string& path) {
    try {
        return adapterSummary(VaskAdapter(path), PeakDetail::Sums);
    } catch (const std::exception& e) {
        return std::string("open error: ") + e.what() + "\n";
    }
}

GzipMemberTable tableOf(const std::string& path) {
    GzipMemberTable table;
    const int fd = ::open(path.c_str(), O_RDONLY);
    kavro::util::readGzipMemberTable(fd, static_cast<std::int64_t>(std::filesystem::file_size(path)), table);
    ::close(fd);
    return table;
}

TEST(IndexedGzipFiles, ReadLikeThePlainFile) {
    struct Case {
        const char* igzip;
        const char* plain;
    };
    const Case cases[] = {
        {"igzip/tiny3.small.mzML.gz", "igzip/tiny3.mzML"},
        {"igzip/tiny3.default.mzML.gz", "igzip/tiny3.mzML"},
        {"igzip/LCMS-centroided.small.mzML.gz", "LCMS-centroided.mzML"},
        {"igzip/LCMS-centroided.default.mzML.gz", "LCMS-centroided.mzML"},
        {"igzip/FileConverter_29_output.small.mzML.gz", "FileConverter_29_output.mzML"},
        {"igzip/FileConverter_29_output.default.mzML.gz", "FileConverter_29_output.mzML"},
        {"igzip/MzMLFile_6_compressed.small.mzML.gz", "MzMLFile_6_compressed.mzML"},
        {"igzip/MzMLFile_6_compressed.default.mzML.gz", "MzMLFile_6_compressed.mzML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.igzip);
        // The table is there to be used.
        ASSERT_GT(tableOf(testdataPath(c.igzip)).members.size(), 3u);
        const std::string plain = summaryOf(testdataPath(c.plain));
        ASSERT_EQ(plain.find("error"), std::string::npos) << plain;
        EXPECT_EQ(summaryOf(testdataPath(c.igzip)), plain);
    }
}

// A member whose CRC-32 does not match fails the read of its spectrum with the stream's
// message; the others read as in the plain file. (The adapter's open reads every header,
// which meets the damage at once; the file reader reads what is asked.)
TEST(IndexedGzipFiles, DamagedMemberFailsTheReadOfItsSpectrum) {
    ScratchDir dir("igzip-crc");
    std::string bytes = readBytes(testdataPath("igzip/LCMS-centroided.small.mzML.gz"));
    const GzipMemberTable table = tableOf(testdataPath("igzip/LCMS-centroided.small.mzML.gz"));
    const std::size_t spectrum = 40;  // member spectrum + 2
    bytes[static_cast<std::size_t>(table.members[spectrum + 2].header) - 8] ^= 0x10;
    const std::string path = dir.write("crc.mzML.gz", bytes);
    const kavro::summary::MsFileReader damaged(path), plain(testdataPath("LCMS-centroided.mzML"));
    ASSERT_EQ(damaged.spectrumCount(), plain.spectrumCount());
    EXPECT_EQ(damaged.spectrum(spectrum + 1).retentionTime, plain.spectrum(spectrum + 1).retentionTime);
    std::vector<double> mz, intensity;
    EXPECT_EQ(messageOf([&] { damaged.peaks(spectrum, mz, intensity); }),
              "[random_access_compressed_streambuf] gzip data are damaged (CRC mismatch, member " +
                  std::to_string(spectrum + 2) + "): " + path);
}

// Member table and spectrumList count agree on 3 spectra, the content holds 2 or 4: the
// file reader answers 3 and reads the spectra the table leads to; the first read that
// sends the list to its scan, and every read after it, raises the malformed-data error
// naming both counts, whichever index comes first. The adapter, which reads the whole list
// at open and answers no count before, gives what the content holds, as the plain file.
TEST(IndexedGzipFiles, ContentWithAnotherCountThanTheTableRaises) {
    const std::pair<const char*, int> cases[] = {{"igzip/tiny3.fewer.mzML.gz", 2}, {"igzip/tiny3.more.mzML.gz", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string path = testdataPath(c.first);
        const std::string message = "[SpectrumList_mzML] The member table of the self-indexed gzip file and the "
                                    "spectrumList count give 3 spectra, while the file holds " +
                                    std::to_string(c.second) + ": the file is damaged.";
        for (std::size_t first = 0; first < 3; ++first) {
            SCOPED_TRACE(first);
            const kavro::summary::MsFileReader reader(path);
            ASSERT_EQ(reader.spectrumCount(), 3u);
            std::vector<double> mz, intensity;
            const std::string firstRead = messageOfClass<kavro::util::malformed_data_error>(
                [&] { reader.peaks(first, mz, intensity); });
            EXPECT_EQ(firstRead, first < 2 ? "(no such exception)" : message);
            // Index 2 is the entry the table gets wrong; from then on every read raises.
            EXPECT_EQ(messageOfClass<kavro::util::malformed_data_error>([&] { reader.peaks(2, mz, intensity); }),
                      message);
            for (std::size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(messageOfClass<kavro::util::malformed_data_error>([&] { reader.spectrum(i); }), message);
                EXPECT_EQ(messageOfClass<kavro::util::malformed_data_error>([&] { reader.peaks(i, mz, intensity); }),
                          message);
            }
            EXPECT_EQ(reader.spectrumCount(), 3u);
        }
        ScratchDir dir("igzip-count");
        std::ostringstream content;
        content << kavro::util::openInputSource(path, {})->stream()->rdbuf();
        const std::string adapter = summaryOf(path);
        EXPECT_EQ(adapter, summaryOf(dir.write("content.mzML", content.str())));
        EXPECT_EQ(adapter.rfind("scanCount " + std::to_string(c.second) + "\n", 0), 0u) << adapter;
    }
}

}  // namespace
