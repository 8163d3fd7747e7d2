// Extracted ion chromatograms: for many target m/z values at once, the intensity in a
// window around each target in every spectrum of a time range.
//
// The kernel (XicExtractor) takes one spectrum's arrays and adds one point per target:
// targets are sorted once by the low end of their windows, and per spectrum each window
// is found by a galloping (doubling, then binary) search of the m/z array from where the
// previous one started, so a spectrum costs O(targets * log(peaks) + peaks in windows),
// not O(peaks * targets). An m/z array that is not sorted (or holds NaN) is sorted first, its NaN values dropped.
#pragma once
#include <cstddef>
#include <vector>

namespace kavro {
namespace summary {

// How wide a target's window is: mz +- mz * value * 1e-6 (Ppm) or mz +- value (Da).
struct Tolerance {
    enum class Unit { Ppm, Da };
    double value = 10;
    Unit unit = Unit::Ppm;
};

// What a window gives: the sum of its peaks' intensities, or the largest (0 when empty).
enum class XicMode { Sum, Max };

// The chromatograms of targets over the spectra of a range.
struct XicResult {
    std::vector<std::size_t> spectra;              // the spectra read, in file order
    std::vector<double> times;                     // their retention times, seconds
    std::vector<std::vector<double>> intensities;  // [target][k]: target's value in spectra[k]
};

class XicExtractor {
public:
    // Throws std::invalid_argument for a tolerance that is negative or not finite, or a
    // target m/z that is not finite.
    XicExtractor(const std::vector<double>& targets, Tolerance tolerance, XicMode mode);

    std::size_t targets() const { return low_.size(); }
    // Writes the value of each target in the spectrum (mz, intensity of equal length)
    // to out[target * stride]; scratch is reused between calls of one thread.
    void extract(const std::vector<double>& mz, const std::vector<double>& intensity, double* out,
                 std::size_t stride, std::vector<std::size_t>& scratch) const;

private:
    void extractSorted(const double* mz, const double* intensity, std::size_t n, const std::size_t* order,
                       double* out, std::size_t stride) const;

    XicMode mode_;
    std::vector<double> low_, high_;   // windows, sorted by low_
    std::vector<std::size_t> target_;  // the caller's position of each window
};

}  // namespace summary
}  // namespace kavro
