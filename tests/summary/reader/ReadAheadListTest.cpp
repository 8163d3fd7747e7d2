// The read-ahead list: whatever the order of the reads, and whether the budget has a
// slot for its helper or not, each read gives what the list itself gives, the spectrum or
// its failure; headers and arrays read in pairs are read ahead; a helper with nothing
// left to read gives its slot back.
#include <chrono>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/MSDataFile.hpp"
#include "summary/reader/ReadAheadList.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/prefetch_budget.hpp"

using kavro::msdata::MSDataFile;
using kavro::msdata::Spectrum;
using kavro::msdata::SpectrumList;
using kavro::summary::ReadAheadList;
using kavro::testsupport::ScratchDir;
using kavro::mzmltest::readingOf;
using kavro::util::PrefetchBudget;

namespace {

constexpr std::size_t kSpectra = 60;
constexpr std::size_t kDamaged = 31;  // its m/z array is no base64

struct Read {
    std::size_t index;
    bool binary;
};

// Each spectrum's header, then its arrays, from `from` to `to`.
void pairs(std::vector<Read>& reads, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        reads.push_back({i, false});
        reads.push_back({i, true});
    }
}

// In order with arrays, in order without, backwards, a jump back into what was read
// ahead, and in order again through the damaged spectrum; then headers and arrays in
// pairs through it, headers alone, pairs broken by a jump and by arrays read twice.
std::vector<Read> pattern() {
    std::vector<Read> reads;
    for (std::size_t i = 0; i < 20; ++i) reads.push_back({i, true});
    for (std::size_t i = 20; i < 28; ++i) reads.push_back({i, false});
    for (std::size_t i = 27; i > 22; --i) reads.push_back({i, true});
    for (std::size_t i = 10; i < kSpectra; ++i) reads.push_back({i, true});
    reads.push_back({kSpectra - 1, true});
    pairs(reads, 0, 45);
    for (std::size_t i = 45; i < 52; ++i) reads.push_back({i, false});
    pairs(reads, 51, 56);
    pairs(reads, 20, 40);
    reads.push_back({39, true});
    pairs(reads, 40, kSpectra);
    return reads;
}

class ReadAheadListTest : public ::testing::TestWithParam<bool> {
protected:
    ScratchDir dir{"readahead"};
    PrefetchBudget budget{2};  // the caller's core and one for the helper, whatever the machine

    std::string writeFile() const {
        kavro::mzmltest::Document d = kavro::mzmltest::Document::withSpectra(kSpectra);
        std::string& damaged = d.spectra[kDamaged];
        const std::size_t at = damaged.find("<binary>") + 8;
        damaged.replace(at, 4, "!!!!");
        return GetParam() ? dir.writeGz("run.mzML.gz", d.indexed()) : dir.write("run.mzML", d.indexed());
    }
};

TEST_P(ReadAheadListTest, EveryReadGivesWhatTheListGives) {
    const std::string file = writeFile();
    MSDataFile plain(file);
    MSDataFile other(file);
    ReadAheadList ahead(other.run.spectrumListPtr, budget);
    ASSERT_EQ(ahead.size(), kSpectra);
    for (const Read& r : pattern()) {
        SCOPED_TRACE(std::to_string(r.index) + (r.binary ? " with arrays" : " without"));
        EXPECT_EQ(readingOf(ahead, r.index, r.binary), readingOf(*plain.run.spectrumListPtr, r.index, r.binary));
    }
    EXPECT_NE(readingOf(ahead, kDamaged, true).find("failure: "), std::string::npos);
    // A gzip file's streams would each inflate it whole: the list reads alone.
    EXPECT_EQ(ahead.readingAhead(), !GetParam());
    EXPECT_EQ(budget.readers(), 0);
}

// A caller that reads each header, then its arrays (as MsFileReader's spectrum() then
// peakView() do): the list reads ahead all the same, and each read gives what the list
// gives, the damaged spectrum's header too.
TEST_P(ReadAheadListTest, HeadersThenArraysAreReadAhead) {
    const std::string file = writeFile();
    MSDataFile plain(file);
    MSDataFile other(file);
    ReadAheadList ahead(other.run.spectrumListPtr, budget);
    std::vector<Read> reads;
    pairs(reads, 0, kSpectra);
    for (const Read& r : reads)
        EXPECT_EQ(readingOf(ahead, r.index, r.binary), readingOf(*plain.run.spectrumListPtr, r.index, r.binary))
            << r.index << (r.binary ? " with arrays" : " without");
    EXPECT_EQ(ahead.readingAhead(), !GetParam());
}

// The helper's slot is taken by others now and then: the helper does not start, or
// starts later, and every read still gives what the list gives.
TEST_P(ReadAheadListTest, SlotTakenByOthersWhileReading) {
    const std::string file = writeFile();
    MSDataFile plain(file);
    MSDataFile other(file);
    ReadAheadList ahead(other.run.spectrumListPtr, budget);
    PrefetchBudget::Slot others;
    for (std::size_t i = 0; i < kSpectra; ++i) {
        if (i % 7 == 3) {
            if (others) others.release();
            else others = PrefetchBudget::Slot(budget);
        }
        EXPECT_EQ(readingOf(ahead, i, true), readingOf(*plain.run.spectrumListPtr, i, true)) << i;
    }
}

// A helper that has read all it may gives its slot back, though the caller reads no more.
TEST_P(ReadAheadListTest, HelperWithNothingToReadHoldsNoSlot) {
    const std::string file = writeFile();
    MSDataFile other(file);
    ReadAheadList ahead(other.run.spectrumListPtr, budget);
    for (std::size_t i = 0; i < 2 * ReadAheadList::kInOrder; ++i) ahead.spectrum(i, true);
    // Waits for the helper to end (a condition, not a time limit: the wait ends as soon as it holds).
    for (int i = 0; i < 3000 && budget.helpers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(budget.helpers(), 0);
    EXPECT_EQ(ahead.readingAhead(), !GetParam());
}

INSTANTIATE_TEST_SUITE_P(Forms, ReadAheadListTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gzip" : "Plain"; });

}  // namespace
