// The zstd-compressed mzML files of testdata/zstd/ (made from real files by
// scripts/make_zstd_mzml.py), plain and gzip, read through MsFileReader: every array of
// every spectrum and chromatogram equals, bit for bit, the array of the file they were
// made from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::summary;
using kavro::testsupport::testdataPath;

namespace {

// One made file, the file it was made from, and the compression term every one of its arrays must
// carry. An empty term means only a part of the name is checked.
struct Made {
    std::string file;      // under testdata/zstd/
    std::string source;    // under testdata/
    std::string compression;  // vocabulary name of the term on every array
};

// Three zstd forms come from one centroided source. The numpress file's term names a step before
// zstd, so its full name is not fixed here.
const Made kMade[] = {
    {"LCMS-centroided.zstd.mzML", "LCMS-centroided.mzML", "zstd compression"},
    {"LCMS-centroided.shuffle-zstd.mzML", "LCMS-centroided.mzML", "byte-shuffled zstd compression"},
    {"LCMS-centroided.dict-zstd.mzML", "LCMS-centroided.mzML", "dictionary-encoded zstd compression"},
    {"FileConverter_29.numpress-zstd.mzML", "FileConverter_29_output.mzML", ""},
};

// The bytes of the values: equal bytes, equal values (NaN and -0.0 included).
std::string bytesOf(const std::vector<double>& v) {
    // Eight bytes per double, so three values give 24 bytes, copied as laid out in memory.
    // Comparing these strings sidesteps double's ==, under which NaN never equals itself.
    std::string b(8 * v.size(), '\0');
    // An empty vector gives an empty string and skips the copy.
    if (!v.empty()) std::memcpy(&b[0], v.data(), b.size());
    return b;
}

}  // namespace

TEST(ZstdFiles, ArraysEqualThoseOfTheSourceFile) {
    for (const Made& m : kMade) {
        // Opened once per made file and shared by its plain and gzip forms.
        const MsFileReader source(testdataPath(m.source));
        // Each made file exists plain and with a .gz suffix, and both must read the same.
        for (const char* suffix : {"", ".gz"}) {
            SCOPED_TRACE(m.file + suffix);
            const MsFileReader file(testdataPath("zstd/" + m.file + suffix));
            // ASSERT ends this made file at once if the count is not six, before any index is
            // used.
            ASSERT_EQ(6u, file.spectrumCount());
            for (std::size_t i = 0; i < file.spectrumCount(); ++i) {
                SCOPED_TRACE(i);
                const std::vector<DataArraySummary> got = file.dataArrays(i);
                const std::vector<DataArraySummary> want = source.dataArrays(i);
                // Stops before want[k] or got[k] is read when the two lists differ in length.
                ASSERT_EQ(want.size(), got.size());
                for (std::size_t k = 0; k < got.size(); ++k) {
                    EXPECT_EQ(want[k].accession, got[k].accession);
                    // Without this, two empty arrays would pass the byte comparison below.
                    EXPECT_FALSE(got[k].values.empty());
                    EXPECT_EQ(bytesOf(want[k].values), bytesOf(got[k].values));
                    if (!m.compression.empty()) {
                        EXPECT_EQ(m.compression, got[k].compression);
                    } else {
                        // For the numpress file only this substring is required, so whatever step
                        // precedes zstd passes.
                        EXPECT_NE(std::string::npos, got[k].compression.find("followed by zstd compression"));
                    }
                }
                std::vector<double> mz, intensity, mzWant, intensityWant;
                // peaks() fills the m/z and intensity vectors through out-parameters and is
                // checked apart from dataArrays().
                file.peaks(i, mz, intensity);
                source.peaks(i, mzWant, intensityWant);
                EXPECT_EQ(bytesOf(mzWant), bytesOf(mz));
                EXPECT_EQ(bytesOf(intensityWant), bytesOf(intensity));
                // Compared exactly, with no tolerance.
                EXPECT_EQ(source.spectrum(i).totalIonCurrent, file.spectrum(i).totalIonCurrent);
            }
        }
    }
}

TEST(ZstdFiles, ChromatogramsEqualThoseOfTheSourceFile) {
    const MsFileReader source(testdataPath("Spyogenes.chrom.mzML"));
    for (const char* suffix : {"", ".gz"}) {
        SCOPED_TRACE(suffix);
        // Only the byte-shuffled form is read for chromatograms.
        const MsFileReader file(testdataPath(std::string("zstd/Spyogenes.chrom.shuffle-zstd.mzML") + suffix));
        ASSERT_EQ(4u, file.chromatogramCount());
        for (std::size_t i = 0; i < file.chromatogramCount(); ++i) {
            SCOPED_TRACE(i);
            const ChromatogramData got = file.chromatogram(i);
            const ChromatogramData want = source.chromatogram(i);
            EXPECT_EQ(want.id, got.id);
            EXPECT_FALSE(got.time.empty());
            // Time and intensity are compared byte for byte, as the spectra's arrays are.
            EXPECT_EQ(bytesOf(want.time), bytesOf(got.time));
            EXPECT_EQ(bytesOf(want.intensity), bytesOf(got.intensity));
        }
    }
}
