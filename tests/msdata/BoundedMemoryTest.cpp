// Files whose bulk is white space between elements, inside markup or as blank lines in
// an MGF peak list: opening and reading them costs memory for the content, not for the
// padding; padding inside an attribute value is refused without keeping it.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <zlib.h>

#include "msdata/MSDataFile.hpp"
#include "util/errors.hpp"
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

// The two-spectrum document padded with 256 MiB of blanks between `before` and `after`
// (inserted where `anchor` first appears after the start of spectrum 1) as a gzip file.
std::string paddedMzML(const ScratchDir& dir, const std::string& anchor, const std::string& before,
                       const std::string& after) {
    const std::string plain = Document::withSpectra(2).plain();
    const std::size_t at = plain.find(anchor, plain.find("<spectrum index=\"1\""));
    if (at == std::string::npos) throw std::logic_error("no " + anchor + " in the document");
    const std::string path = dir.file("padded.mzML.gz");
    writePaddedGzip(path, plain.substr(0, at) + before, std::uint64_t(256) << 20, after + plain.substr(at));
    return path;
}

// Opens the file and reads both spectra whole, as the unpadded document gives them.
void readsBothSpectra(const std::string& path) {
    MSDataFile file(path);
    const SpectrumList& list = *file.run.spectrumListPtr;
    ASSERT_EQ(list.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SpectrumPtr s = list.spectrum(k, true);
        EXPECT_EQ(s->id, "scan=" + std::to_string(k + 1));
        EXPECT_EQ(s->cvParam(kavro::cv::MS_ms_level).value, std::to_string(k % 2 + 1));
        EXPECT_EQ(s->getMZArray()->data, mzOf(k));
        EXPECT_EQ(s->getIntensityArray()->data, intensityOf(k));
    }
}

// Padding where XML allows blanks (between attributes, in a comment, in a processing
// instruction): the spectra read as without it.
TEST(BoundedMemory, PaddingBetweenAttributesOfATag) {
    ScratchDir dir;
    const std::string path = paddedMzML(dir, " name=\"ms level\"", "", "");
    const long before = peakRssKiB();
    readsBothSpectra(path);
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << "KiB of peak RSS growth";
}

TEST(BoundedMemory, PaddingInAComment) {
    ScratchDir dir;
    const std::string path = paddedMzML(dir, "<scanList", "<!-- padding", "-->\n");
    const long before = peakRssKiB();
    readsBothSpectra(path);
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << "KiB of peak RSS growth";
}

TEST(BoundedMemory, PaddingInAProcessingInstruction) {
    ScratchDir dir;
    const std::string path = paddedMzML(dir, "<scanList", "<?padding", "?>\n");
    const long before = peakRssKiB();
    readsBothSpectra(path);
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << "KiB of peak RSS growth";
}

// 256 MiB of blanks inside a value: refused as malformed data once the tag passes the
// 32 MiB text limit, having kept no more than that (the bound leaves room for the gzip
// reader's own buffers, which grow with the load of the machine).
TEST(BoundedMemory, PaddingInAnAttributeValueIsRefused) {
    ScratchDir dir;
    const std::string path = paddedMzML(dir, "\" name=\"ms level\"", "", "");
    const long before = peakRssKiB();
    try {
        MSDataFile file(path);
        const SpectrumList& list = *file.run.spectrumListPtr;
        for (std::size_t k = 0; k < list.size(); ++k) list.spectrum(k, true);
        ADD_FAILURE() << "the padded value was read";
    } catch (const kavro::util::malformed_data_error& e) {
        EXPECT_NE(std::string(e.what()).find("Start tag longer than 33554432 bytes: element cvParam at offset "),
                  std::string::npos)
            << e.what();
    }
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps the freed text in quarantine beside its shadow: the
    // bound is the library's as users build it.
    const long bound = 192 * 1024;
#else
    const long bound = 64 * 1024;
#endif
    EXPECT_LT(peakRssKiB() - before, bound) << "KiB of peak RSS growth";
}

// The spectra of the MGF below, with or without padding: a peak list padded with blank
// lines inside, then a second spectrum.
void readPaddedMgf(const std::string& path) {
    MSDataFile file(path);
    const SpectrumList& list = *file.run.spectrumListPtr;
    ASSERT_EQ(list.size(), 2u);
    SpectrumPtr padded = list.spectrum(0, true);
    EXPECT_EQ(padded->getMZArray()->data, (std::vector<double>{100, 200}));
    EXPECT_EQ(padded->getIntensityArray()->data, (std::vector<double>{1, 2}));
    EXPECT_EQ(list.spectrum(1, true)->getMZArray()->data, std::vector<double>{300});
}

// A gzip MGF with 256 MiB of blank lines inside its first peak list (about a megabyte
// compressed) reads in a small fraction of that beyond what the same file without the
// padding takes.
TEST(BoundedMemory, GzipMgfWithBlankLinesInAPeakList) {
    const std::string head = "BEGIN IONS\nTITLE=padded\nPEPMASS=400\n100 1\n";
    const std::string tail = "\n200 2\nEND IONS\nBEGIN IONS\nTITLE=after\n300 3\nEND IONS\n";
    ScratchDir dir;
    const std::string plain = dir.file("unpadded.mgf.gz");
    const std::string padded = dir.file("padded.mgf.gz");
    writePaddedGzip(plain, head, 0, tail);
    writePaddedGzip(padded, head, std::uint64_t(256) << 20, tail);

    readPaddedMgf(plain);
    const long before = peakRssKiB();
    readPaddedMgf(padded);
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << "KiB of peak RSS growth";
}

// A 58 KB mzML whose string array inflates to 40 MiB of NULs, 41,943,040 texts where 3
// are declared: the spectrum is refused, counting the texts without making them, in a
// small fraction of what the texts would take (over a gigabyte); the next spectrum reads.
TEST(BoundedMemory, StringArrayOfMillionsOfNulsIsRefused) {
    const long before = peakRssKiB();
    MSDataFile file(kavro::readertest::testdataPath("string-array-nuls.mzML"));
    const SpectrumList& list = *file.run.spectrumListPtr;
    ASSERT_EQ(2u, list.size());
    std::string message = "(no exception)";
    try {
        list.spectrum(0, true);
    } catch (const kavro::util::malformed_data_error& e) {
        message = e.what();
    }
    EXPECT_EQ("[IO::HandlerBinaryDataArray] Array lengths differ: declared 3, found 41943040 texts, more than the "
              "40777 bytes the string array is stored in.",
              message);
#if defined(__SANITIZE_ADDRESS__)
    // The inflated bytes' shadow and quarantine come on top under the address sanitizer;
    // the texts themselves would take over a gigabyte either way.
    const long bound = 300 * 1024;
#else
    const long bound = 160 * 1024;
#endif
    EXPECT_LT(peakRssKiB() - before, bound) << "KiB of peak RSS growth";
    const SpectrumPtr sound = list.spectrum(1, true);
    ASSERT_EQ(3u, sound->binaryDataArrayPtrs.size());
    EXPECT_EQ((std::vector<std::string>{"b1", "y2", ""}), sound->binaryDataArrayPtrs[2]->strings);
}

}  // namespace
