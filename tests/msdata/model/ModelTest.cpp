/*
 * Tests the data model's value types: their defaults, the constructors that turn numbers into CV
 * parameters, the MZIntensityPair memory layout, how a spectrum picks its m/z and intensity
 * arrays, and the routines that copy peaks between pairs and arrays with their argument checks.
 * array() builds a binary data array tagged with one CV term, and messageOf captures the message
 * of one exception class, so each failure case compares the exact text including the method
 * prefix. The set routines reuse arrays already present and add only those missing, which the
 * later cases check by holding on to the earlier pointers.
 */
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/model/MSData.hpp"
#include "util/errors.hpp"

using namespace kavro::msdata;
using namespace kavro::cv;

namespace {

// The kind becomes the array's only cvParam, with no value or units, and the data is moved in.
BinaryDataArrayPtr array(CVID kind, std::vector<double> data) {
    auto a = std::make_shared<BinaryDataArray>();
    a->cvParams.emplace_back(kind);
    a->data = std::move(data);
    return a;
}

// The message of the E f throws; other exceptions pass through.
template <class E>
std::string messageOf(const std::function<void()>& f) {
    // Only exceptions of class E are caught; any other kind propagates and fails the test.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    // Returning a fixed text instead of throwing lets EXPECT_EQ show a readable mismatch when
    // nothing was thrown.
    return "no exception";
}

std::string outOfRangeMessage(const std::function<void()>& f) { return messageOf<std::out_of_range>(f); }

}  // namespace

TEST(Model, Defaults) {
    MSData msd;
    // A new document reports version "1.1.0", and a version set later survives copying.
    EXPECT_EQ(msd.version(), "1.1.0");
    msd.setVersion("1.0.0");
    EXPECT_EQ(MSData(msd).version(), "1.0.0");  // copies keep it

    Spectrum s;
    // sourceFilePosition starts at -1, while defaultArrayLength and index start at 0;
    // chromatograms share the -1 default.
    EXPECT_EQ(s.sourceFilePosition, -1);
    EXPECT_EQ(s.defaultArrayLength, 0u);
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(Chromatogram().sourceFilePosition, -1);
}

TEST(Model, ParameterConstructors) {
    // The arguments become three parameters in a fixed order: selected m/z with m/z units, peak
    // intensity with the given units, and charge state without units.
    SelectedIon ion(445.5, 1200.25, 2, MS_number_of_counts);
    ASSERT_EQ(ion.cvParams.size(), 3u);
    EXPECT_EQ(ion.cvParams[0], CVParam(MS_selected_ion_m_z, "445.5", MS_m_z));
    EXPECT_EQ(ion.cvParams[1], CVParam(MS_peak_intensity, "1200.25", MS_number_of_counts));
    EXPECT_EQ(ion.cvParams[2], CVParam(MS_charge_state, "2"));

    // Precursor wraps exactly one selected ion built from the same arguments and leaves its own
    // parameters and spectrumID empty.
    Precursor p(445.5, 1200.25, 2, MS_number_of_counts);
    ASSERT_EQ(p.selectedIons.size(), 1u);
    EXPECT_EQ(p.selectedIons[0].cvParams, ion.cvParams);
    EXPECT_TRUE(p.cvParams.empty());
    EXPECT_TRUE(p.spectrumID.empty());

    ScanWindow w(100, 0.1, MS_m_z);
    ASSERT_EQ(w.cvParams.size(), 2u);
    EXPECT_EQ(w.cvParams[0], CVParam(MS_scan_window_lower_limit, "100", MS_m_z));
    // Values are written so they read back exactly: 100 prints as "100" and 0.1 takes seventeen
    // significant digits.
    EXPECT_EQ(w.cvParams[1], CVParam(MS_scan_window_upper_limit, "0.10000000000000001", MS_m_z));
}

TEST(Model, MZIntensityPairLayout) {
    // Readers view a vector of 2n doubles as n pairs.
    std::vector<double> flat = {1, 10, 2, 20};
    // The cast depends on MZIntensityPair being two doubles, m/z first, with no padding: {1, 10,
    // 2, 20} reads back as (1, 10) and (2, 20).
    const MZIntensityPair* pairs = reinterpret_cast<const MZIntensityPair*>(flat.data());
    EXPECT_EQ(pairs[1], MZIntensityPair(2, 20));
}

TEST(Model, ArrayLookup) {
    Spectrum s;
    // A spectrum with no arrays returns null for both lookups.
    EXPECT_FALSE(s.getMZArray());
    EXPECT_FALSE(s.getIntensityArray());

    // First of each kind wins; a parameter found through a group counts.
    auto group = std::make_shared<ParamGroup>("g");
    group->cvParams.emplace_back(MS_intensity_array);
    auto viaGroup = std::make_shared<BinaryDataArray>();
    viaGroup->paramGroupPtrs.push_back(group);
    auto mz1 = array(MS_m_z_array, {}), mz2 = array(MS_m_z_array, {});
    // In this order the charge-state array is skipped, mz1 is the first m/z array, viaGroup
    // matches intensity through its group, and mz2 is never reached.
    s.binaryDataArrayPtrs = {array(MS_charge_state, {}), mz1, viaGroup, mz2};
    EXPECT_EQ(s.getMZArray(), mz1);
    EXPECT_EQ(s.getIntensityArray(), viaGroup);
}

TEST(Model, GetMZIntensityPairs) {
    Spectrum s;
    s.binaryDataArrayPtrs = {array(MS_m_z_array, {1, 2, 3}), array(MS_intensity_array, {10, 20, 30})};
    std::vector<MZIntensityPair> out(3);
    // Pair i takes element i of the m/z array and element i of the intensity array.
    s.getMZIntensityPairs(out.data(), 3);
    EXPECT_EQ(out, (std::vector<MZIntensityPair>{{1, 10}, {2, 20}, {3, 30}}));

    // The sizes are checked before the buffer.
    const std::string prefix = "[MSData::Spectrum::getMZIntensityPairs()] ";
    // Both arrays hold 3 values, matching the requested size, so the null-buffer check is the one
    // that fails.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { s.getMZIntensityPairs(nullptr, 3); }),
              prefix + "Null output buffer.");

    // A spectrum without peaks may be read into an empty vector, whose data() can be null.
    Spectrum none;
    // Empty vectors still create both arrays, each with no data.
    none.setMZIntensityArrays({}, {}, MS_number_of_counts);
    std::vector<MZIntensityPair> empty;
    // With size 0 nothing is written, so a null buffer is accepted.
    EXPECT_NO_THROW(none.getMZIntensityPairs(empty.data(), 0));
    EXPECT_NO_THROW(none.getMZIntensityPairs(nullptr, 0));

    // Each array must hold exactly the requested count, and m/z is checked first: 4 and 4 against
    // a request of 3 fails on m/z even though both arrays are large enough.
    const struct {
        std::size_t mzSize, intensitySize;
        const char* message;
    } bad[] = {
        {3, 4, "Intensity array invalid size."},
        {4, 3, "m/z array invalid size."},
        {4, 4, "m/z array invalid size."},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        Spectrum b;
        b.binaryDataArrayPtrs = {array(MS_m_z_array, std::vector<double>(c.mzSize)),
                                 array(MS_intensity_array, std::vector<double>(c.intensitySize))};
        // The buffer is non-null and large enough, so only the array sizes can fail.
        std::vector<MZIntensityPair> buffer(4);
        EXPECT_EQ(messageOf<kavro::util::malformed_data_error>([&] { b.getMZIntensityPairs(buffer.data(), 3); }),
                  prefix + c.message);
    }
}

TEST(Model, GetMZIntensityPairsWithoutBothArraysLeavesOutputAlone) {
    // No arrays, only m/z, and only intensity: the call returns without throwing or writing, even
    // for a null buffer and a size of 5 that neither array has.
    const std::vector<CVID> kinds[] = {{}, {MS_m_z_array}, {MS_intensity_array}};
    for (const auto& present : kinds) {
        Spectrum s;
        for (CVID k : present) s.binaryDataArrayPtrs.push_back(array(k, {1, 2}));
        std::vector<MZIntensityPair> out(2, MZIntensityPair(-1, -1));
        EXPECT_NO_THROW(s.getMZIntensityPairs(out.data(), 5));
        EXPECT_NO_THROW(s.getMZIntensityPairs(nullptr, 5));
        // The -1 values left in the output show that nothing was written.
        EXPECT_EQ(out[0], MZIntensityPair(-1, -1));
    }
}

TEST(Model, SetMZIntensityPairsCreatesArrays) {
    Spectrum s;
    const std::vector<MZIntensityPair> pairs = {{100, 5}, {200, 6}};
    // Creates the m/z array in m/z units and the intensity array in the given units, both with
    // empty values, and sets defaultArrayLength to the pair count.
    s.setMZIntensityPairs(pairs, MS_number_of_counts);
    ASSERT_EQ(s.binaryDataArrayPtrs.size(), 2u);
    const BinaryDataArray& mz = *s.binaryDataArrayPtrs[0];
    const BinaryDataArray& in = *s.binaryDataArrayPtrs[1];
    EXPECT_EQ(mz.cvParams, std::vector<CVParam>{CVParam(MS_m_z_array, "", MS_m_z)});
    EXPECT_EQ(in.cvParams, std::vector<CVParam>{CVParam(MS_intensity_array, "", MS_number_of_counts)});
    EXPECT_EQ(mz.data, (std::vector<double>{100, 200}));
    EXPECT_EQ(in.data, (std::vector<double>{5, 6}));
    EXPECT_EQ(s.defaultArrayLength, 2u);

    // Second call reuses the arrays and resizes them.
    s.setMZIntensityPairs(pairs.data(), 1, MS_number_of_counts);
    EXPECT_EQ(s.binaryDataArrayPtrs.size(), 2u);
    EXPECT_EQ(mz.data, std::vector<double>{100});
    EXPECT_EQ(s.defaultArrayLength, 1u);

    // Only the missing intensity array is added, after the existing one.
    Spectrum t;
    // The existing three-value m/z array is overwritten with two values and stays first; only the
    // intensity array is appended.
    auto existing = array(MS_m_z_array, {9, 9, 9});
    t.binaryDataArrayPtrs = {existing};
    t.setMZIntensityPairs(pairs, MS_number_of_counts);
    ASSERT_EQ(t.binaryDataArrayPtrs.size(), 2u);
    EXPECT_EQ(t.binaryDataArrayPtrs[0], existing);
    EXPECT_EQ(existing->data, (std::vector<double>{100, 200}));

    // A null input with points to copy is refused before anything changes.
    Spectrum u;
    // A null input with count 3 throws before any array is made; the same null with count 0 then
    // creates both arrays, empty.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { u.setMZIntensityPairs(nullptr, 3, MS_number_of_counts); }),
              "[MSData::Spectrum::setMZIntensityPairs()] Null input buffer.");
    EXPECT_TRUE(u.binaryDataArrayPtrs.empty());
    u.setMZIntensityPairs(nullptr, 0, MS_number_of_counts);
    EXPECT_EQ(u.binaryDataArrayPtrs.size(), 2u);
}

TEST(Model, SetMZIntensityArrays) {
    Spectrum s;
    auto mz = array(MS_m_z_array, {1});
    auto in = array(MS_intensity_array, {2});
    s.binaryDataArrayPtrs = {mz, in};
    // Existing arrays are filled in place, so the vector keeps the same two pointers in the same
    // order.
    s.setMZIntensityArrays({3, 4}, {5, 6}, MS_number_of_counts);
    EXPECT_EQ(s.binaryDataArrayPtrs, (std::vector<BinaryDataArrayPtr>{mz, in}));
    EXPECT_EQ(mz->data, (std::vector<double>{3, 4}));
    EXPECT_EQ(in->data, (std::vector<double>{5, 6}));
    EXPECT_EQ(s.defaultArrayLength, 2u);

    // Mismatched sizes, 2 against 3, throw and leave the data and defaultArrayLength as they were.
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { s.setMZIntensityArrays({1, 2}, {1, 2, 3}, MS_number_of_counts); }),
              "[MSData::Spectrum::setMZIntensityArrays()] Sizes do not match.");
    EXPECT_EQ(mz->data, (std::vector<double>{3, 4}));
    EXPECT_EQ(s.defaultArrayLength, 2u);

    Spectrum empty;
    // On a spectrum with no arrays the mismatch creates nothing.
    EXPECT_THROW(empty.setMZIntensityArrays({1}, {}, MS_number_of_counts), std::invalid_argument);
    EXPECT_TRUE(empty.binaryDataArrayPtrs.empty());
    empty.setMZIntensityArrays({1}, {2}, MS_number_of_counts);
    ASSERT_EQ(empty.binaryDataArrayPtrs.size(), 2u);
    EXPECT_TRUE(empty.getMZArray()->hasCVParam(MS_m_z_array));
    // A newly created intensity array carries the units that were passed in.
    EXPECT_EQ(empty.getIntensityArray()->cvParam(MS_intensity_array).units, MS_number_of_counts);
}

TEST(Model, ComponentList) {
    ComponentList list;
    // emplace_back takes a component type and an order; source(i), analyzer(i) and detector(i)
    // count only components of that type.
    list.emplace_back(ComponentType_Source, 1);
    list.emplace_back(ComponentType_Analyzer, 2);
    list.emplace_back(ComponentType_Source, 3);
    EXPECT_EQ(list.source(0).order, 1);
    EXPECT_EQ(list.source(1).order, 3);
    EXPECT_EQ(list.analyzer(0).order, 2);
    // source(1) is the third entry, order 3, and is returned by reference, so set() changes
    // list[2].
    list.source(1).set(MS_ms_level, 1);
    EXPECT_TRUE(list[2].hasCVParam(MS_ms_level));

    const ComponentList& c = list;
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { c.source(2); }, "[ComponentList::source] Source 2 is out of range; only found 2 sources"},
        {[&] { c.analyzer(1); }, "[ComponentList::analyzer] Analyzer 1 is out of range; only found 1 analyzers"},
        {[&] { c.detector(0); }, "[ComponentList::detector] Detector 0 is out of range; only found 0 detectors"},
        {[&] { ComponentList().source(0); }, "[ComponentList::source] Source 0 is out of range; only found 0 sources"},
    };
    // Each message gives the requested index and how many components of that type were found, down
    // to 0 for an empty list.
    for (const auto& k : cases) EXPECT_EQ(outOfRangeMessage(k.call), k.message);
}
