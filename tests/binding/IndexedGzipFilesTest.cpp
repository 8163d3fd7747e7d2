// Self-indexed gzip mzML files (one member per spectrum, the member table in the first
// header's comment) read through the scan-reader adapter and the file reader: every scan
// header and peak sum as the plain file gives them, and a damaged member raises.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "summary/MsFileReader.hpp"
#include "tests/support/AdapterSummary.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/gzip_member_table.hpp"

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

}  // namespace
