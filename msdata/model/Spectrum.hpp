// A spectrum with its identity, scans, precursors and binary data arrays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "msdata/model/Description.hpp"
#include "msdata/model/Precursor.hpp"
#include "msdata/model/Scan.hpp"

namespace kavro {
namespace msdata {

// One decoded array; its parameters say which (m/z array, intensity array, ...) and unit.
struct BinaryDataArray : public ParamContainer {
    DataProcessingPtr dataProcessingPtr;
    std::vector<double> data;  // decoded values
    std::vector<std::int64_t> integers;  // an integer array's values exactly (data holds them too)
    std::vector<std::string> strings;    // a string array's texts (data stays empty)
};
typedef std::shared_ptr<BinaryDataArray> BinaryDataArrayPtr;

// One peak. Arrays of pairs are dense: m/z, intensity, m/z, intensity, ... so a vector of
// 2n doubles can be viewed as n pairs.
struct MZIntensityPair {
    double mz;
    double intensity;

    MZIntensityPair() : mz(0), intensity(0) {}
    MZIntensityPair(double mz_, double intensity_) : mz(mz_), intensity(intensity_) {}
    bool operator==(const MZIntensityPair& o) const { return mz == o.mz && intensity == o.intensity; }
    bool operator!=(const MZIntensityPair& o) const { return !(*this == o); }
};
static_assert(sizeof(MZIntensityPair) == 2 * sizeof(double), "MZIntensityPair must be two packed doubles");
static_assert(std::is_standard_layout<MZIntensityPair>::value, "MZIntensityPair must be standard layout");
static_assert(std::is_trivially_copyable<MZIntensityPair>::value, "MZIntensityPair must be trivially copyable");
static_assert(alignof(MZIntensityPair) == alignof(double), "MZIntensityPair must align like double");

// Where a spectrum sits in its list and in its file.
struct SpectrumIdentity {
    std::size_t index = 0;                 // position in the list
    std::string id;                        // native id
    std::string spotID;
    std::int64_t sourceFilePosition = -1;  // byte offset of the element in its file; -1 unknown
};

struct Spectrum : public SpectrumIdentity, public ParamContainer {
    std::size_t defaultArrayLength = 0;  // points in each binary array
    DataProcessingPtr dataProcessingPtr;
    SourceFilePtr sourceFilePtr;
    ScanList scanList;
    std::vector<Precursor> precursors;
    std::vector<Product> products;
    std::vector<BinaryDataArrayPtr> binaryDataArrayPtrs;

    // First array carrying MS_m_z_array / MS_intensity_array; null when none.
    BinaryDataArrayPtr getMZArray() const;
    BinaryDataArrayPtr getIntensityArray() const;

    // Writes expectedSize pairs into output. Does nothing when either array is missing;
    // throws util::malformed_data_error when an array's size differs from expectedSize
    // (a spectrum whose arrays disagree with its declared length), std::invalid_argument
    // when output is null and there are pairs to write.
    void getMZIntensityPairs(MZIntensityPair* output, std::size_t expectedSize) const;

    // Stores size pairs, creating the m/z and intensity arrays when missing; sets
    // defaultArrayLength. Throws std::invalid_argument when input is null and size > 0.
    void setMZIntensityPairs(const MZIntensityPair* input, std::size_t size, cv::CVID intensityUnits);
    void setMZIntensityPairs(const std::vector<MZIntensityPair>& input, cv::CVID intensityUnits) {
        setMZIntensityPairs(input.data(), input.size(), intensityUnits);
    }

    // Replaces both arrays' data by copies; throws std::invalid_argument, changing nothing,
    // when the lengths differ.
    void setMZIntensityArrays(const std::vector<double>& mzArray, const std::vector<double>& intensityArray,
                              cv::CVID intensityUnits);
};
typedef std::shared_ptr<Spectrum> SpectrumPtr;

}  // namespace msdata
}  // namespace kavro
