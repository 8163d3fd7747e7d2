#include "summary/adapter/PeakPairs.hpp"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "summary/values/AdapterSpectrum.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

namespace {

// Largest peak count served as zeros for a spectrum without m/z and intensity arrays
// (256 MiB of doubles); more than any instrument records in one spectrum.
constexpr std::size_t kMaxPeaksWithoutArrays = std::size_t(1) << 24;

// m/z 0, intensity 0, m/z 1, ... of two arrays, as a range: a vector assigned from it is
// written once, without zeros first.
class Interleaved {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    Interleaved(const double* mz, const double* intensity, std::size_t at) : arrays_{mz, intensity}, at_(at) {}
    double operator*() const { return arrays_[at_ & 1][at_ >> 1]; }
    double operator[](difference_type n) const { return *(*this + n); }
    Interleaved& operator++() { return *this += 1; }
    Interleaved operator++(int) {
        Interleaved old = *this;
        ++at_;
        return old;
    }
    Interleaved& operator--() { return *this -= 1; }
    Interleaved operator--(int) {
        Interleaved old = *this;
        --at_;
        return old;
    }
    Interleaved& operator+=(difference_type n) {
        at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
        return *this;
    }
    Interleaved& operator-=(difference_type n) { return *this += -n; }
    Interleaved operator+(difference_type n) const { return Interleaved(*this) += n; }
    Interleaved operator-(difference_type n) const { return Interleaved(*this) -= n; }
    difference_type operator-(const Interleaved& other) const {
        return static_cast<difference_type>(at_) - static_cast<difference_type>(other.at_);
    }
    bool operator==(const Interleaved& other) const { return at_ == other.at_; }
    bool operator!=(const Interleaved& other) const { return at_ != other.at_; }
    bool operator<(const Interleaved& other) const { return at_ < other.at_; }
    bool operator>(const Interleaved& other) const { return at_ > other.at_; }
    bool operator<=(const Interleaved& other) const { return at_ <= other.at_; }
    bool operator>=(const Interleaved& other) const { return at_ >= other.at_; }

private:
    const double* arrays_[2];
    std::size_t at_;
};

// Writes m/z k and intensity k to out[2k] and out[2k + 1]; two pairs at a time where
// SSE2 is there.
void interleave(const double* mz, const double* intensity, std::size_t n, double* out) {
    std::size_t k = 0;
#ifdef __SSE2__
    for (; k + 2 <= n; k += 2) {
        const __m128d m = _mm_loadu_pd(mz + k), i = _mm_loadu_pd(intensity + k);
        _mm_storeu_pd(out + 2 * k, _mm_unpacklo_pd(m, i));
        _mm_storeu_pd(out + 2 * k + 2, _mm_unpackhi_pd(m, i));
    }
#endif
    for (; k < n; ++k) {
        out[2 * k] = mz[k];
        out[2 * k + 1] = intensity[k];
    }
}

}  // namespace

void peakPairs(const msdata::SpectrumList& list, std::size_t index, std::vector<double>& result) {
    const msdata::SpectrumPtr s = adapterSpectrum(list, index, true);
    const std::size_t n = s->defaultArrayLength;
    const msdata::BinaryDataArrayPtr mz = s->getMZArray();
    const msdata::BinaryDataArrayPtr intensity = s->getIntensityArray();
    // Both arrays of the declared length: the pairs are written straight from them.
    if (n > 0 && mz && intensity && mz->data.size() == n && intensity->data.size() == n &&
        n <= result.max_size() / 2) {
        if (result.capacity() < 2 * n) {
            result.assign(Interleaved(mz->data.data(), intensity->data.data(), 0),
                          Interleaved(mz->data.data(), intensity->data.data(), 2 * n));
            return;
        }
        // A result with room enough (one reused from read to read) keeps its storage and
        // takes the pairs in place; only values beyond those it held are zeroed first.
        result.resize(2 * n);
        interleave(mz->data.data(), intensity->data.data(), n, result.data());
        return;
    }
    result.clear();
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
