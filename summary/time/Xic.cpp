#include "summary/time/Xic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace kavro {
namespace summary {

XicExtractor::XicExtractor(const std::vector<double>& targets, Tolerance tolerance, XicMode mode) : mode_(mode) {
    if (!std::isfinite(tolerance.value) || tolerance.value < 0)
        throw std::invalid_argument("[Xic] The tolerance must be finite and not negative: " +
                                    std::to_string(tolerance.value));
    std::vector<std::size_t> order(targets.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    for (double mz : targets)
        if (!std::isfinite(mz)) throw std::invalid_argument("[Xic] A target m/z is not finite: " + std::to_string(mz));
    const auto halfWidth = [&](double mz) {
        if (tolerance.unit == Tolerance::Unit::Da) return tolerance.value;
        const double h = std::fabs(mz) * tolerance.value * 1e-6;
        // Where m/z times ppm overflows, the width itself may still be finite.
        return std::isfinite(h) ? h : std::fabs(mz) * (tolerance.value * 1e-6);
    };
    // A bound beyond the largest double (an extreme target or tolerance) is that double:
    // every finite m/z on its side lies inside, an infinite one never does.
    constexpr double kMax = std::numeric_limits<double>::max();
    const auto low = [&](double mz) { return std::max(-kMax, mz - halfWidth(mz)); };
    const auto high = [&](double mz) { return std::min(kMax, mz + halfWidth(mz)); };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return low(targets[a]) < low(targets[b]); });
    for (std::size_t t : order) {
        low_.push_back(low(targets[t]));
        high_.push_back(high(targets[t]));
        target_.push_back(t);
    }
}

void XicExtractor::extract(const std::vector<double>& mz, const std::vector<double>& intensity, double* out,
                           std::size_t stride, std::vector<std::size_t>& scratch) const {
    const std::size_t n = std::min(mz.size(), intensity.size());
    bool sorted = true;
    for (std::size_t i = 0; i < n && sorted; ++i)
        sorted = !std::isnan(mz[i]) && (i == 0 || mz[i - 1] <= mz[i]);
    if (sorted) {
        extractSorted(mz.data(), intensity.data(), n, nullptr, out, stride);
        return;
    }
    // The peaks in m/z order through a permutation, NaN m/z left out.
    scratch.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(mz[i])) scratch.push_back(i);
    std::stable_sort(scratch.begin(), scratch.end(), [&](std::size_t a, std::size_t b) { return mz[a] < mz[b]; });
    extractSorted(mz.data(), intensity.data(), scratch.size(), scratch.data(), out, stride);
}

void XicExtractor::extractSorted(const double* mz, const double* intensity, std::size_t n, const std::size_t* order,
                                 double* out, std::size_t stride) const {
    const auto mzAt = [&](std::size_t k) { return order ? mz[order[k]] : mz[k]; };
    const auto intensityAt = [&](std::size_t k) { return order ? intensity[order[k]] : intensity[k]; };
    std::size_t from = 0;  // no window before the current one starts below this peak
    for (std::size_t w = 0; w < low_.size(); ++w) {
        // Lower bound of low_[w] in [from, n): the windows' low ends only grow, so it is
        // bracketed by steps doubling from `from`, then searched in the bracket.
        std::size_t lo = from, hi = n, step = 1;
        while (lo + step < n && mzAt(lo + step) < low_[w]) {
            lo += step;
            step *= 2;
        }
        hi = std::min(n, lo + step);
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (mzAt(mid) < low_[w]) lo = mid + 1;
            else hi = mid;
        }
        from = lo;
        double value = 0;
        bool any = false;
        for (std::size_t k = lo; k < n && mzAt(k) <= high_[w]; ++k) {
            const double v = intensityAt(k);
            if (mode_ == XicMode::Sum) value += v;
            else if (!any || v > value) value = v;
            any = true;
        }
        out[target_[w] * stride] = value;
    }
}

}  // namespace summary
}  // namespace kavro
