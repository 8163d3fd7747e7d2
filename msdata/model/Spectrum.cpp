/*
 * Finds a spectrum's m/z and intensity arrays among its binary data arrays by the array-type
 * parameter each carries. It reads them out as interleaved peak pairs and writes pairs or whole
 * arrays back, adding any array that is missing. The setters keep defaultArrayLength equal to the
 * stored point count. The getter checks both arrays against a caller-given size before writing to
 * the caller's buffer.
 */
#include "msdata/model/Spectrum.hpp"

#include <algorithm>
#include <stdexcept>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

// The array's own parameters are checked first; hasCVParam is consulted only when the array refers
// to parameter groups.
bool carries(const BinaryDataArray& a, cv::CVID cvid) {
    // Own parameters first without copying any value; groups only when there are some.
    for (const CVParam& p : a.cvParams) {
        if (p.cvid == cvid) return true;
    }
    return !a.paramGroupPtrs.empty() && a.hasCVParam(cvid);
}

BinaryDataArrayPtr firstCarrying(const std::vector<BinaryDataArrayPtr>& arrays, cv::CVID cvid) {
    for (const BinaryDataArrayPtr& a : arrays) {
        if (a && carries(*a, cvid)) return a;
    }
    return BinaryDataArrayPtr();
}

// One pass: the first m/z array and the first intensity array (one entry may be both).
void findArrays(const std::vector<BinaryDataArrayPtr>& arrays, BinaryDataArrayPtr& mz,
                BinaryDataArrayPtr& intensity) {
    for (const BinaryDataArrayPtr& a : arrays) {
        if (!a) continue;
        // One array carrying both parameters serves as both mz and intensity, and the loop stops
        // once both are set.
        if (!mz && carries(*a, cv::MS_m_z_array)) mz = a;
        if (!intensity && carries(*a, cv::MS_intensity_array)) intensity = a;
        if (mz && intensity) return;
    }
}

// Finds the two arrays, appending those missing (m/z first).
void findOrCreateArrays(std::vector<BinaryDataArrayPtr>& arrays, cv::CVID intensityUnits,
                        BinaryDataArrayPtr& mz, BinaryDataArrayPtr& intensity) {
    findArrays(arrays, mz, intensity);
    if (!mz) {
        // A new array gets the m/z-array parameter with an empty value and unit m/z, and goes at
        // the end so existing array positions keep their indices.
        mz = std::make_shared<BinaryDataArray>();
        mz->cvParams.emplace_back(cv::MS_m_z_array, std::string(), cv::MS_m_z);
        arrays.push_back(mz);
    }
    if (!intensity) {
        intensity = std::make_shared<BinaryDataArray>();
        // intensityUnits applies only to an intensity array created here; an existing array keeps
        // its unit.
        intensity->cvParams.emplace_back(cv::MS_intensity_array, std::string(), intensityUnits);
        arrays.push_back(intensity);
    }
}

}  // namespace

BinaryDataArrayPtr Spectrum::getMZArray() const { return firstCarrying(binaryDataArrayPtrs, cv::MS_m_z_array); }

BinaryDataArrayPtr Spectrum::getIntensityArray() const {
    return firstCarrying(binaryDataArrayPtrs, cv::MS_intensity_array);
}

void Spectrum::getMZIntensityPairs(MZIntensityPair* output, std::size_t expectedSize) const {
    BinaryDataArrayPtr mz, intensity;
    findArrays(binaryDataArrayPtrs, mz, intensity);
    // With either array absent, output is left untouched and no exception is thrown.
    if (!mz || !intensity) return;
    // Example: expectedSize 3 with m/z size 3 and intensity size 2 throws the intensity message;
    // nothing has been written yet.
    if (mz->data.size() != expectedSize)
        throw util::malformed_data_error("[MSData::Spectrum::getMZIntensityPairs()] m/z array invalid size.");
    if (intensity->data.size() != expectedSize)
        throw util::malformed_data_error("[MSData::Spectrum::getMZIntensityPairs()] Intensity array invalid size.");
    // An empty vector's data() may be null; with nothing to write that is no fault.
    if (!output && expectedSize > 0)
        throw std::invalid_argument("[MSData::Spectrum::getMZIntensityPairs()] Null output buffer.");

    const double* m = mz->data.data();
    const double* in = intensity->data.data();
    // The caller must provide room for expectedSize pairs.
    for (std::size_t k = 0; k < expectedSize; ++k) {
        output[k].mz = m[k];
        output[k].intensity = in[k];
    }
}

void Spectrum::setMZIntensityPairs(const MZIntensityPair* input, std::size_t size, cv::CVID intensityUnits) {
    if (!input && size > 0)
        throw std::invalid_argument("[MSData::Spectrum::setMZIntensityPairs()] Null input buffer.");
    BinaryDataArrayPtr mz, intensity;
    findOrCreateArrays(binaryDataArrayPtrs, intensityUnits, mz, intensity);
    // Both resizes use the same size, so a shared entry gets the same length either way.
    mz->data.resize(size);
    intensity->data.resize(size);
    defaultArrayLength = size;
    // Indexed access so that an entry serving as both arrays ends up as the intensities.
    for (std::size_t k = 0; k < size; ++k) {
        mz->data[k] = input[k].mz;
        intensity->data[k] = input[k].intensity;
    }
}

void Spectrum::setMZIntensityArrays(const std::vector<double>& mzArray, const std::vector<double>& intensityArray,
                                    cv::CVID intensityUnits) {
    // Sizes are checked before findOrCreateArrays, so a mismatch appends no arrays.
    if (mzArray.size() != intensityArray.size())
        throw std::invalid_argument("[MSData::Spectrum::setMZIntensityArrays()] Sizes do not match.");
    BinaryDataArrayPtr mz, intensity;
    findOrCreateArrays(binaryDataArrayPtrs, intensityUnits, mz, intensity);
    defaultArrayLength = mzArray.size();
    mz->data = mzArray;
    intensity->data = intensityArray;
}

}  // namespace msdata
}  // namespace kavro
