/*
 * Tests the spectrum and chromatogram list interfaces: the default find, findNameValue and
 * findSpotID that the base classes build from size() and the identity accessors, the empty() rule
 * that counts an attached data processing as content, and the bounds and null checks of the Simple
 * lists. Two local lists override only size, identity and element access, as a reader would, so
 * the defaults are reached through the base class. Every error case compares the exact message
 * text, including the method prefix, and the exception class.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/model/SpectrumListSimple.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::msdata;
using kavro::testsupport::messageOfClass;
using kavro::testsupport::runtimeErrorOf;

namespace {

// Builds a SpectrumListSimple from (id, spotID) pairs whose index fields match their positions,
// e.g. {{"scan=17","A1"},{"scan=18","B2"}} gives indexes 0 and 1.
SpectrumListSimple listOf(const std::vector<std::pair<std::string, std::string>>& idsAndSpots) {
    SpectrumListSimple list;
    for (const auto& e : idsAndSpots) {
        auto s = std::make_shared<Spectrum>();
        // The index is read from size() before push_back, so it equals the position the entry is
        // about to take.
        s->index = list.spectra.size();
        s->id = e.first;
        s->spotID = e.second;
        list.spectra.push_back(s);
    }
    return list;
}

// A reader-style list: identities only, spectra made on request.
class CountingList : public SpectrumListBase {
public:
    // Identities only: index i gets the one-based id "scan=i+1", so index 2 reads "scan=3".
    explicit CountingList(std::size_t n) : ids(n) {
        for (std::size_t i = 0; i < n; ++i) {
            ids[i].index = i;
            ids[i].id = "scan=" + std::to_string(i + 1);
        }
    }
    std::size_t size() const override { return ids.size(); }
    // at() throws std::out_of_range for an index at or past size().
    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override { return ids.at(index); }
    // Makes a new Spectrum on every call and copies the identity into its SpectrumIdentity base;
    // the bool argument is ignored.
    SpectrumPtr spectrum(std::size_t index, bool) const override {
        auto s = std::make_shared<Spectrum>();
        static_cast<SpectrumIdentity&>(*s) = ids.at(index);
        return s;
    }
    std::vector<SpectrumIdentity> ids;
};

class OneChromatogram : public ChromatogramListBase {
public:
    std::size_t size() const override { return 1; }
    const ChromatogramIdentity& chromatogramIdentity(std::size_t) const override { return identity; }
    ChromatogramPtr chromatogram(std::size_t, bool) const override { return std::make_shared<Chromatogram>(); }
    ChromatogramIdentity identity;
};

}  // namespace

// find() returns the first matching index, or size() when nothing matches: 0 for the empty list, 3
// for this one.
TEST(SpectrumList, DefaultFind) {
    EXPECT_EQ(SpectrumListSimple().find("scan=1"), 0u);
    SpectrumListSimple list = listOf({{"scan=17", "A1"}, {"scan=18", "B2"}, {"scan=17", "A1"}});
    EXPECT_EQ(list.find("scan=18"), 1u);
    EXPECT_EQ(list.find("scan=17"), 0u);
    EXPECT_EQ(list.find("scan=1"), 3u);
    EXPECT_EQ(list.find("scan=18 "), 3u);  // byte for byte

    // Every id is split into name=value terms, and all matching indexes are returned in order,
    // duplicates included.
    EXPECT_EQ(list.findNameValue("scan", "17"), (IndexList{0, 2}));
    EXPECT_EQ(list.findNameValue("scan", "1"), IndexList{});
    // Each id lacks an "index" term, which reads as "", so asking for the empty value matches all
    // three entries.
    EXPECT_EQ(list.findNameValue("index", ""), (IndexList{0, 1, 2}));  // missing term reads empty
    EXPECT_EQ(list.findSpotID("A1"), (IndexList{0, 2}));
    EXPECT_EQ(list.findSpotID("C3"), IndexList{});

    // A malformed id stops the search.
    list.spectra[1]->id = "scan=";
    // Index 0 already matched, yet the bad id at index 1 throws instead of a partial result being
    // returned.
    EXPECT_EQ(runtimeErrorOf([&] { list.findNameValue("scan", "17"); }), "[MSData::stringToPair] Bad format: scan=");
}

TEST(SpectrumList, Empty) {
    SpectrumListSimple list;
    // empty() is true only with no entries and no data processing pointer; setting dp alone makes
    // it false.
    EXPECT_TRUE(list.empty());
    list.dp = std::make_shared<DataProcessing>("dp");
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.dataProcessingPtr(), list.dp);

    CountingList none(0);
    EXPECT_TRUE(none.empty());
    // The base class holds its own data processing pointer, null until setDataProcessingPtr is
    // called.
    EXPECT_FALSE(none.dataProcessingPtr());
    none.setDataProcessingPtr(list.dp);
    EXPECT_FALSE(none.empty());
    EXPECT_EQ(none.dataProcessingPtr(), list.dp);
    // Two entries and no data processing still count as not empty.
    EXPECT_FALSE(CountingList(2).empty());

    ChromatogramListSimple chromatograms;
    EXPECT_TRUE(chromatograms.empty());
    chromatograms.dp = list.dp;
    EXPECT_FALSE(chromatograms.empty());
    chromatograms.dp.reset();
    chromatograms.chromatograms.push_back(std::make_shared<Chromatogram>());
    EXPECT_FALSE(chromatograms.empty());
}

TEST(SpectrumList, ReaderBaseUsesDefaults) {
    CountingList list(4);
    const SpectrumList& base = list;
    // Through a const SpectrumList& the base defaults call the overridden size and
    // spectrumIdentity: "scan=3" is at index 2.
    EXPECT_EQ(base.find("scan=3"), 2u);
    EXPECT_EQ(base.findNameValue("scan", "4"), IndexList{3});
    // The identities never set spotID, so every one holds the empty spot and matches "".
    EXPECT_EQ(base.findSpotID(""), (IndexList{0, 1, 2, 3}));
    // The one-argument call uses the default for the bool parameter.
    EXPECT_EQ(base.spectrum(1)->id, "scan=2");

    OneChromatogram c;
    c.identity.id = "TIC";
    EXPECT_EQ(c.find("TIC"), 0u);
    // No match returns size(), which is 1 here.
    EXPECT_EQ(c.find("BPC"), 1u);
    EXPECT_FALSE(c.dataProcessingPtr());
    auto dp = std::make_shared<DataProcessing>("dp");
    c.setDataProcessingPtr(dp);
    EXPECT_EQ(c.dataProcessingPtr(), dp);
}

TEST(SpectrumListSimple, SharesEntriesAndChecksBounds) {
    SpectrumListSimple list = listOf({{"scan=1", ""}, {"scan=2", ""}});
    // spectrum() returns the stored shared pointer itself, and spectrumIdentity() a reference into
    // that same object.
    EXPECT_EQ(list.spectrum(1, true), list.spectra[1]);  // the stored object itself
    EXPECT_EQ(&list.spectrumIdentity(1), static_cast<SpectrumIdentity*>(list.spectra[1].get()));

    list.spectra.push_back(nullptr);
    const std::string invalid = "[MSData::SpectrumListSimple::spectrum()] Invalid index.";
    const std::string null = "[MSData::SpectrumListSimple::spectrum()] Null SpectrumPtr.";
    // With three entries, index 3 is past the end and gives out_of_range, while index 2 holds the
    // pushed null and gives logic_error.
    EXPECT_EQ(messageOfClass<std::out_of_range>([&] { list.spectrum(3); }), invalid);
    EXPECT_EQ(messageOfClass<std::out_of_range>([&] { list.spectrumIdentity(3); }), invalid);
    EXPECT_EQ(messageOfClass<std::logic_error>([&] { list.spectrum(2); }), null);
    // spectrumIdentity reports with the spectrum() prefix and the same two messages.
    EXPECT_EQ(messageOfClass<std::logic_error>([&] { list.spectrumIdentity(2); }), null);
    // the default find walks every identity
    EXPECT_EQ(messageOfClass<std::logic_error>([&] { list.find("scan=9"); }), null);
}

TEST(ChromatogramListSimple, SharesEntriesAndChecksBounds) {
    ChromatogramListSimple list;
    auto tic = std::make_shared<Chromatogram>();
    tic->id = "TIC";
    list.chromatograms = {tic, nullptr};
    // chromatogram() returns the stored pointer, so it compares equal to tic.
    EXPECT_EQ(list.chromatogram(0), tic);
    EXPECT_EQ(list.chromatogramIdentity(0).id, "TIC");
    EXPECT_EQ(list.find("TIC"), 0u);
    EXPECT_EQ(messageOfClass<std::out_of_range>([&] { list.chromatogram(2); }),
              "[MSData::ChromatogramListSimple::chromatogram()] Invalid index.");
    // chromatogramIdentity also reports with the chromatogram() prefix.
    EXPECT_EQ(messageOfClass<std::logic_error>([&] { list.chromatogramIdentity(1); }),
              "[MSData::ChromatogramListSimple::chromatogram()] Null ChromatogramPtr.");
}
