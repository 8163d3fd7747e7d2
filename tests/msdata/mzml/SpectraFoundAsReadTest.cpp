// A gzip mzML file's spectrum list finds its spectra as they are read: every read gives
// what a list over the plain text gives (the spectrum or the failure), the count is
// unknown until the scan reaches the end, and reading in order inflates each byte once.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "msdata/mzml/Serializer_mzML.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/Files.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::mzmltest;

namespace {

constexpr std::size_t kSpectra = 400;  // about 500 KiB of text: more than the gzip get area

// The stream is kept next to the document because the lists read from it after open; list()
// dereferences the document's spectrum list.
struct Opened {
    std::shared_ptr<std::istream> stream;
    std::unique_ptr<MSData> msd;
    const SpectrumList& list() const { return *msd->run.spectrumListPtr; }
};

// The reference list, read from an in-memory stream with no scan requested at open.
Opened openText(const std::string& text, bool indexed) {
    Opened o;
    o.stream = streamOf(text);
    o.msd = std::make_unique<MSData>();
    Serializer_mzML::Config config;
    config.indexed = indexed;
    Serializer_mzML(config).read(o.stream, *o.msd);
    return o;
}

// The list a gzip file gets: its spectra found as they are read.
Opened openGzip(const std::string& file, bool indexed) {
    Opened o;
    // The source's stream is kept in Opened so that inflated() can reach its stream buffer later.
    const std::shared_ptr<util::InputSource> source = util::openInputSource(file, {});
    o.stream = source->stream();
    o.msd = std::make_unique<MSData>();
    Serializer_mzML::Config config;
    config.indexed = indexed;
    // Together with a gzip source, this gives the list whose count stays unknown until its scan
    // reaches the end.
    config.scanSpectraAtOpen = true;
    Serializer_mzML(config).read(source, *o.msd);
    return o;
}

std::int64_t inflated(const Opened& o) {
    // A dynamic_cast to a reference throws std::bad_cast unless the buffer is the gzip one, so
    // this works only on lists from openGzip.
    return dynamic_cast<util::random_access_compressed_streambuf&>(*o.stream->rdbuf()).inflatedBytes();
}

struct Read {
    std::size_t index;
    bool binary;
};

// Indices 0 to n-1; callers pass kSpectra + 1, so the last read is one past the end.
std::vector<Read> inOrder(std::size_t n, bool binary) {
    std::vector<Read> reads;
    for (std::size_t i = 0; i < n; ++i) reads.push_back({i, binary});
    return reads;
}

class SpectraFoundAsRead : public ::testing::TestWithParam<bool> {
protected:
    testsupport::ScratchDir dir{"found-as-read"};
};

TEST_P(SpectraFoundAsRead, EveryReadGivesWhatThePlainListGives) {
    const bool indexed = GetParam();
    Document d = Document::withSpectra(kSpectra);
    // The 4 characters after "<binary>" (8 characters) become "!!!!", so reading spectrum 7 with
    // arrays must fail the same way in both lists.
    d.spectra[7].replace(d.spectra[7].find("<binary>") + 8, 4, "!!!!");  // arrays that do not decode
    const std::string text = indexed ? d.indexed() : d.plain();
    // The text ends at the first "</binaryDataArray>" after the id "scan=300", inside spectrum
    // index 299, so reads up to index 300 run past the cut.
    const std::string cut = text.substr(0, text.find("</binaryDataArray>", text.find("id=\"scan=300\"")));

    std::vector<Read> mixed = {{3, false}, {3, true}, {1, true}, {7, true}, {8, false}, {20, true}, {9, true}};
    // Indices 10 to 39, with arrays only when i is divisible by 3; for example, 12 is read with
    // arrays and 13 without.
    for (std::size_t i = 10; i < 40; ++i) mixed.push_back({i, i % 3 == 0});
    mixed.push_back({kSpectra - 1, false});
    // One past the last index.
    mixed.push_back({kSpectra, false});
    const struct {
        const char* name;
        const std::string& text;
        std::vector<Read> reads;
    } cases[] = {
        {"in order with arrays", text, inOrder(kSpectra + 1, true)},
        {"in order without arrays", text, inOrder(kSpectra + 1, false)},
        {"jumps, back and forth, past the end", text, mixed},
        {"cut inside spectrum 299, in order", cut, inOrder(301, true)},
        {"cut inside spectrum 299, headers", cut, inOrder(301, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same gzip file before opening it.
        const std::string file = dir.writeGz("run.mzML.gz", c.text);
        const Opened plain = openText(c.text, indexed);
        const Opened gzip = openGzip(file, indexed);
        // Right after open, the gzip list does not know its count.
        EXPECT_FALSE(gzip.list().knownSize());
        for (const Read& r : c.reads) {
            SCOPED_TRACE(std::to_string(r.index) + (r.binary ? " with arrays" : " without"));
            // outcomeOf compares either the value or the failure, so an out-of-range read or a
            // read past the cut must fail in the same way in both lists.
            EXPECT_EQ(outcomeOf([&] { return gzip.list().has(r.index); }),
                      outcomeOf([&] { return plain.list().has(r.index); }));
            EXPECT_EQ(readingOf(gzip.list(), r.index, r.binary), readingOf(plain.list(), r.index, r.binary));
        }
        EXPECT_EQ(outcomeOf([&] { return gzip.list().size(); }), outcomeOf([&] { return plain.list().size(); }));
        EXPECT_EQ(gzip.list().knownSize(), plain.list().knownSize());
        // Asked after the reads: the id "scan=5" is at index 4.
        EXPECT_EQ(gzip.list().find("scan=5"), 4u);
    }
}

TEST_P(SpectraFoundAsRead, ReadingInOrderInflatesOnce) {
    const Document d = Document::withSpectra(kSpectra);
    const std::string text = GetParam() ? d.indexed() : d.plain();
    const std::string file = dir.writeGz("run.mzML.gz", text);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "with arrays" : "without");
        const Opened gzip = openGzip(file, GetParam());
        // Until the scan reaches the end, only this list's stream knows where the spectra are.
        EXPECT_FALSE(gzip.list().cursor());
        // Stops at the first index that has() reports missing; each spectrum is read exactly once,
        // in order.
        for (std::size_t i = 0; gzip.list().has(i); ++i) gzip.list().spectrum(i, binary);
        EXPECT_EQ(gzip.list().size(), kSpectra);
        // Reading in order must inflate no more bytes than the uncompressed text holds.
        EXPECT_LE(inflated(gzip), static_cast<std::int64_t>(text.size()));
        EXPECT_TRUE(gzip.list().cursor());
    }
}

// Each test runs on both the plain and the indexed text, and the tests are named "Plain" and
// "Indexed".
INSTANTIATE_TEST_SUITE_P(Forms, SpectraFoundAsRead, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Indexed" : "Plain"; });

}  // namespace
