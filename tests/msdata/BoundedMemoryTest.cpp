// Files whose bulk is white space between elements: opening and reading them costs
// memory for the elements, not for the padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <zlib.h>

#include "msdata/MSDataFile.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::msdata;
using kavro::mzmltest::Document;
using kavro::mzmltest::intensityOf;
using kavro::mzmltest::mzOf;
using kavro::readertest::ScratchDir;

namespace {

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes `head`, `padding` bytes of indentation and line breaks, then `tail` as a gzip
// file, streaming the padding so that the test itself holds none of it.
void writePaddedGzip(const std::string& path, const std::string& head, std::uint64_t padding,
                     const std::string& tail) {
    gzFile gz = gzopen(path.c_str(), "wb6");
    if (!gz) throw std::runtime_error("cannot write " + path);
    std::string block(1 << 20, ' ');
    for (std::size_t i = 0; i < block.size(); i += 64) block[i] = '\n';
    bool ok = gzwrite(gz, head.data(), static_cast<unsigned>(head.size())) == static_cast<int>(head.size());
    for (std::uint64_t left = padding; ok && left > 0;) {
        const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(left, block.size()));
        ok = gzwrite(gz, block.data(), n) == static_cast<int>(n);
        left -= n;
    }
    ok = ok && gzwrite(gz, tail.data(), static_cast<unsigned>(tail.size())) == static_cast<int>(tail.size());
    if (gzclose(gz) != Z_OK || !ok) throw std::runtime_error("cannot compress into " + path);
}

// A gzip mzML with 384 MiB of white space between its two spectra (well under a
// megabyte compressed) opens and reads both spectra in a small fraction of that.
TEST(BoundedMemory, GzipMzMLWithLongPaddingBetweenSpectra) {
    const std::string plain = Document::withSpectra(2).plain();
    const std::size_t split = plain.find("<spectrum index=\"1\"");
    ASSERT_NE(split, std::string::npos);
    ScratchDir dir;
    const std::string path = dir.file("padded.mzML.gz");
    writePaddedGzip(path, plain.substr(0, split), std::uint64_t(384) << 20, plain.substr(split));

    const long before = peakRssKiB();
    MSDataFile file(path);
    const SpectrumList& list = *file.run.spectrumListPtr;
    ASSERT_EQ(list.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SpectrumPtr s = list.spectrum(k, true);
        EXPECT_EQ(s->id, "scan=" + std::to_string(k + 1));
        EXPECT_EQ(s->getMZArray()->data, mzOf(k));
        EXPECT_EQ(s->getIntensityArray()->data, intensityOf(k));
    }
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << "KiB of peak RSS growth";
}

}  // namespace
