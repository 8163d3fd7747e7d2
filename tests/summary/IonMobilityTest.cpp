// Ion mobility and every data array, read through MsFileReader from a hand-written mzML
// file whose spectra carry the terms on the spectrum or on the scan, in milliseconds,
// seconds and the inverse reduced unit, with arrays in 32-bit and 64-bit floats and
// integers, plain and zlib.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "summary/MsFileReader.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::summary;
using kavro::testsupport::testdataPath;

namespace {

const std::string kFile = testdataPath("ionmobility/ionmobility.mzML");

struct Array {
    std::string accession, name, unit;
    std::vector<double> values;
};

}  // namespace

TEST(IonMobility, SpectrumValueAndKind) {
    const struct {
        std::size_t index;
        IonMobilityKind kind;
        double value;  // in the kind's unit
    } cases[] = {
        {0, IonMobilityKind::InverseReduced, 0.85},           // on the scan
        {1, IonMobilityKind::DriftTime, 12.5},                // on the spectrum, milliseconds
        {2, IonMobilityKind::DriftTime, 12.5},                // on the scan, 0.0125 seconds
        {3, IonMobilityKind::FaimsCompensationVoltage, -45},  // volts
    };
    const MsFileReader file(kFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const SpectrumSummary s = file.spectrum(c.index);
        EXPECT_EQ(c.kind, s.ionMobilityKind);
        EXPECT_DOUBLE_EQ(c.value, s.ionMobility);
    }
}

TEST(IonMobility, PeakArrayInTheKindsUnit) {
    const struct {
        std::size_t index;
        IonMobilityKind kind;
        std::vector<double> values;
    } cases[] = {
        {0, IonMobilityKind::InverseReduced, {0.80, 0.85, 0.90}},
        {1, IonMobilityKind::None, {}},  // a non-standard array named "Ion Mobility" is not one
        {2, IonMobilityKind::DriftTime, {1, 2}},  // seconds made milliseconds
        {3, IonMobilityKind::None, {}},
    };
    const MsFileReader file(kFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<double> mz, intensity, mobility = {-1};
        IonMobilityKind kind = IonMobilityKind::FaimsCompensationVoltage;
        file.peaks(c.index, mz, intensity, mobility, kind);
        EXPECT_EQ(c.kind, kind);
        ASSERT_EQ(c.values.size(), mobility.size());
        for (std::size_t k = 0; k < mobility.size(); ++k) EXPECT_DOUBLE_EQ(c.values[k], mobility[k]);
        EXPECT_EQ(mz.size(), intensity.size());
    }
}

TEST(IonMobility, EveryDataArrayInFileOrder) {
    const std::vector<std::vector<Array>> expected = {
        {{"MS:1000514", "m/z array", "MS:1000040", {100, 200, 300}},
         {"MS:1000515", "intensity array", "MS:1000131", {10, 20, 30}},
         {"MS:1003006", "mean inverse reduced ion mobility array", "MS:1002814", {0.80, 0.85, 0.90}}},
        {{"MS:1000514", "m/z array", "MS:1000040", {110, 210}},
         {"MS:1000515", "intensity array", "MS:1000131", {1, 2}},
         {"MS:1000786", "Ion Mobility", "", {7, 9}},  // 32-bit integers
         {"MS:1000516", "charge array", "", {2, 3}}},  // 64-bit integers, zlib
        {{"MS:1000514", "m/z array", "MS:1000040", {120, 220}},
         {"MS:1000515", "intensity array", "MS:1000131", {5, 6}},
         {"MS:1003153", "raw ion mobility drift time array", "UO:0000010", {0.001, 0.002}}},  // as written
        {{"MS:1000514", "m/z array", "MS:1000040", {130}}, {"MS:1000515", "intensity array", "MS:1000131", {7}}},
    };
    const MsFileReader file(kFile);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::vector<DataArraySummary> arrays = file.dataArrays(i);
        ASSERT_EQ(expected[i].size(), arrays.size()) << "spectrum " << i;
        for (std::size_t k = 0; k < arrays.size(); ++k) {
            SCOPED_TRACE("spectrum " + std::to_string(i) + " array " + std::to_string(k));
            EXPECT_EQ(expected[i][k].accession, arrays[k].accession);
            EXPECT_EQ(expected[i][k].name, arrays[k].name);
            EXPECT_EQ(expected[i][k].unit, arrays[k].unitAccession);
            ASSERT_EQ(expected[i][k].values.size(), arrays[k].values.size());
            for (std::size_t v = 0; v < arrays[k].values.size(); ++v)
                EXPECT_FLOAT_EQ(expected[i][k].values[v], arrays[k].values[v]);
        }
    }
}

// Drift times in other units, one without a unit, and a spectrum without the terms.
TEST(IonMobility, DriftTimeUnitsInMemory) {
    using kavro::msdata::Spectrum;
    const struct {
        kavro::cv::CVID unit;
        double written, milliseconds;
    } cases[] = {{kavro::cv::UO_millisecond, 3, 3},
                 {kavro::cv::UO_second, 0.5, 500},
                 {kavro::cv::UO_microsecond, 250, 0.25},
                 {kavro::cv::CVID_Unknown, 7, 7}};
    for (const auto& c : cases) {
        Spectrum s;
        s.cvParams.emplace_back(MS_ion_mobility_drift_time, c.written, c.unit);
        const std::optional<IonMobility> m = ionMobility(s);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(IonMobilityKind::DriftTime, m->kind);
        EXPECT_DOUBLE_EQ(c.milliseconds, m->value);
    }
    EXPECT_FALSE(ionMobility(Spectrum()).has_value());
}
