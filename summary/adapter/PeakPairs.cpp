#include "summary/adapter/PeakPairs.hpp"

#include <stdexcept>
#include <string>

#include "summary/values/AdapterSpectrum.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

namespace {

// Largest peak count served as zeros for a spectrum without m/z and intensity arrays
// (256 MiB of doubles); more than any instrument records in one spectrum.
constexpr std::size_t kMaxPeaksWithoutArrays = std::size_t(1) << 24;

}  // namespace

void peakPairs(const msdata::SpectrumList& list, std::size_t index, std::vector<double>& result) {
    const msdata::SpectrumPtr s = adapterSpectrum(list, index, true);
    const std::size_t n = s->defaultArrayLength;
    result.clear();
    const msdata::BinaryDataArrayPtr mz = s->getMZArray();
    const msdata::BinaryDataArrayPtr intensity = s->getIntensityArray();
    // Arrays whose sizes disagree with a declared length leave that many zero pairs and
    // throw the size message; a length beyond any real spectrum (damaged) sizes nothing.
    // A declared length of 0 gives no peaks whatever the arrays hold.
    if (n > 0 && mz && intensity && (mz->data.size() != n || intensity->data.size() != n)) {
        if (n <= kMaxPeaksWithoutArrays) result.resize(2 * n, 0.0);
        s->getMZIntensityPairs(nullptr, n);
    }
    // Without both arrays the vector is zeros of the declared length, which nothing in
    // the file backs: a damaged count must not allocate gigabytes of them.
    if (!(mz && intensity) && n > kMaxPeaksWithoutArrays)
        throw util::malformed_data_error("[VaskAdapter] Spectrum " + std::to_string(index) + " declares " +
                                 std::to_string(n) + " peaks but has no m/z and intensity arrays");
    if (n > result.max_size() / 2)
        throw std::length_error("[VaskAdapter] Peak count too large: " + std::to_string(n));
    result.resize(2 * n, 0.0);
    if (n > 0)
        s->getMZIntensityPairs(reinterpret_cast<msdata::MZIntensityPair*>(result.data()), n);
}

}  // namespace summary
}  // namespace kavro
