// Ion mobility and every data array, read through MsFileReader from a hand-written mzML
// file whose spectra carry the terms on the spectrum or on the scan, in milliseconds,
// seconds and the inverse reduced unit, with arrays in 32-bit and 64-bit floats and
// integers, plain and zlib.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "tests/support/Encodings.hpp"
#include "tests/support/Files.hpp"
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
        {1, IonMobilityKind::Generic, {7, 9}},  // a non-standard array named "Ion Mobility", no unit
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

// The ion mobility array in MS-Numpress linear form (alone and with zlib): the values at
// the fixed point, as the decoder gives them.
TEST(IonMobility, NumpressArray) {
    using namespace kavro::testsupport;
    const std::string text = readBytes(kFile);
    // Spectrum 0's mean inverse reduced array, written as 64-bit floats without compression.
    const std::size_t term = text.find("MS:1003006");
    const std::size_t start = text.rfind("<binaryDataArray ", term);
    const std::size_t end = text.find("</binaryDataArray>", term);
    ASSERT_TRUE(term != std::string::npos && start != std::string::npos && end != std::string::npos);
    const std::vector<double> values = {0.80, 0.85, 0.90};
    const double fixedPoint = 1e6;
    for (const bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "numpress linear + zlib" : "numpress linear");
        const std::string packed = numpressLinear(values, fixedPoint);
        const std::string binary = base64(zlib ? zlibCompress(packed) : packed);
        std::string array = "<binaryDataArray encodedLength=\"" + std::to_string(binary.size()) + "\">\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>\n"
            "<cvParam cvRef=\"MS\" accession=\"" + std::string(zlib ? "MS:1002746" : "MS:1002312") + "\" name=\"" +
            std::string(zlib ? "MS-Numpress linear prediction compression followed by zlib compression"
                             : "MS-Numpress linear prediction compression") + "\"/>\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1003006\" name=\"mean inverse reduced ion mobility array\" "
            "unitCvRef=\"MS\" unitAccession=\"MS:1002814\" unitName=\"volt-second per square centimeter\"/>\n"
            "<binary>" + binary + "</binary>\n";
        const ScratchDir dir("ionmobility");
        const std::string path = dir.write("numpress.mzML", text.substr(0, start) + array + text.substr(end));
        const MsFileReader file(path);
        std::vector<double> mz, intensity, mobility;
        IonMobilityKind kind = IonMobilityKind::None;
        file.peaks(0, mz, intensity, mobility, kind);
        EXPECT_EQ(IonMobilityKind::InverseReduced, kind);
        ASSERT_EQ(values.size(), mobility.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            EXPECT_DOUBLE_EQ(std::llround(values[k] * fixedPoint) / fixedPoint, mobility[k]);
        EXPECT_EQ("MS:1003006", file.dataArrays(0).at(2).accession);
    }
}

// How an array is recognised as ion mobility, and which kind its term and unit imply:
// generic array terms and non-standard arrays named "Ion Mobility" (any case, any unit
// after the name) take the kind of their unit, and are Generic without one.
TEST(IonMobility, ArrayKindFromTermNameAndUnit) {
    using kavro::msdata::BinaryDataArray;
    using kavro::cv::CVID;
    const CVID nonStandard = kavro::cv::MS_non_standard_data_array;
    const CVID meanIonMobility = static_cast<CVID>(1002816);       // MS:1002816 mean ion mobility array
    const CVID meanDriftTime = static_cast<CVID>(1002477);         // MS:1002477 mean ion mobility drift time array
    const CVID rawIonMobility = static_cast<CVID>(1003007);        // MS:1003007 raw ion mobility array
    const struct {
        CVID term;
        const char* value;  // a non-standard array's name
        CVID unit;
        IonMobilityKind kind;
        double scale;  // served value per written value
    } cases[] = {
        {meanIonMobility, "", kavro::cv::CVID_Unknown, IonMobilityKind::Generic, 1},
        {meanIonMobility, "", kavro::cv::UO_millisecond, IonMobilityKind::DriftTime, 1},
        {meanIonMobility, "", kavro::cv::UO_second, IonMobilityKind::DriftTime, 1000},
        {meanIonMobility, "", MS_volt_second_per_square_centimeter, IonMobilityKind::InverseReduced, 1},
        {rawIonMobility, "", kavro::cv::UO_volt, IonMobilityKind::FaimsCompensationVoltage, 1},
        {meanDriftTime, "", kavro::cv::CVID_Unknown, IonMobilityKind::DriftTime, 1},
        {nonStandard, "Ion Mobility", kavro::cv::CVID_Unknown, IonMobilityKind::Generic, 1},
        {nonStandard, "ION MOBILITY", kavro::cv::CVID_Unknown, IonMobilityKind::Generic, 1},
        {nonStandard, "Ion Mobility (1/K0)", kavro::cv::CVID_Unknown, IonMobilityKind::InverseReduced, 1},
        {nonStandard, "ion mobility [ms]", kavro::cv::CVID_Unknown, IonMobilityKind::DriftTime, 1},
        {nonStandard, "Ion Mobility [s]", kavro::cv::CVID_Unknown, IonMobilityKind::DriftTime, 1000},
        {nonStandard, "Ion Mobility (Vs/cm2)", kavro::cv::CVID_Unknown, IonMobilityKind::InverseReduced, 1},
        {nonStandard, "ion mobility", kavro::cv::UO_millisecond, IonMobilityKind::DriftTime, 1},
        {nonStandard, "Ion Mobility (furlongs)", kavro::cv::CVID_Unknown, IonMobilityKind::Generic, 1},
        {nonStandard, "Ion Mobility Width", kavro::cv::CVID_Unknown, IonMobilityKind::None, 0},
        {nonStandard, "Ion", kavro::cv::CVID_Unknown, IonMobilityKind::None, 0},
        {nonStandard, "mobility", kavro::cv::CVID_Unknown, IonMobilityKind::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.term)) + " \"" + c.value + "\" unit " +
                     std::to_string(static_cast<int>(c.unit)));
        auto array = std::make_shared<BinaryDataArray>();
        array->cvParams.emplace_back(c.term, c.value, c.unit);
        array->data = {2, 4};
        EXPECT_EQ(c.kind, ionMobilityArrayKind(*array));
        kavro::msdata::Spectrum s;
        s.binaryDataArrayPtrs.push_back(array);
        IonMobilityKind kind = IonMobilityKind::None;
        const std::optional<std::vector<double>> values = ionMobilityValues(s, kind);
        EXPECT_EQ(c.kind, kind);
        if (c.kind == IonMobilityKind::None) {
            EXPECT_FALSE(values.has_value());
        } else {
            ASSERT_TRUE(values.has_value());
            EXPECT_EQ((std::vector<double>{2 * c.scale, 4 * c.scale}), *values);
        }
    }
}
