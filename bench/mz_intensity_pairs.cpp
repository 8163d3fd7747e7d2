// Interleaving a spectrum's m/z and intensity arrays into pairs, against a plain loop
// over the same two vectors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <benchmark/benchmark.h>

#include "msdata/model/Spectrum.hpp"

using namespace kavro::msdata;

namespace {

// Point count shared by generation, the equality check, both benchmarks and their byte totals.
const std::size_t kPoints = 1000000;

// Deterministic peaks: ascending m/z, pseudo-random intensities.
const Spectrum& spectrum() {
    // Built once, on first use, by an immediately called lambda; sameOutput triggers it before any
    // benchmark runs.
    static const Spectrum s = [] {
        Spectrum s;
        std::vector<double> mz(kPoints), intensity(kPoints);
        std::uint32_t x = 12345;
        for (std::size_t k = 0; k < kPoints; ++k) {
            // 32-bit linear congruential step; unsigned overflow wraps mod 2^32, and x >> 8 keeps
            // 24 bits, so every intensity is an exact integer below 16,777,216.
            x = x * 1664525u + 1013904223u;
            // m/z rises 0.0015 per point, from 100 to about 1600 at k = 999,999.
            mz[k] = 100.0 + 0.0015 * static_cast<double>(k);
            intensity[k] = static_cast<double>(x >> 8);
        }
        s.setMZIntensityArrays(mz, intensity, kavro::cv::MS_number_of_counts);
        return s;
    }();
    return s;
}

// The caller must supply out with room for mz.size() pairs and an intensity vector at least that
// long.
void plainLoop(const std::vector<double>& mz, const std::vector<double>& intensity, MZIntensityPair* out) {
    for (std::size_t k = 0; k < mz.size(); ++k) {
        out[k].mz = mz[k];
        out[k].intensity = intensity[k];
    }
}

// Both ways must give the same pairs before either is timed.
bool sameOutput() {
    const Spectrum& s = spectrum();
    std::vector<MZIntensityPair> a(kPoints), b(kPoints);
    s.getMZIntensityPairs(a.data(), kPoints);
    plainLoop(s.getMZArray()->data, s.getIntensityArray()->data, b.data());
    // Exact comparison with no tolerance: both ways copy the same doubles, so any difference means
    // a wrong pair.
    return a == b;
}

}  // namespace

static void BM_GetMZIntensityPairs(benchmark::State& state) {
    const Spectrum& s = spectrum();
    std::vector<MZIntensityPair> out(kPoints);
    for (auto _ : state) {
        s.getMZIntensityPairs(out.data(), kPoints);
        // DoNotOptimize and ClobberMemory keep the stores into out from being dropped as unused.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Four doubles per point: m/z and intensity read, then both written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPoints * 4 * sizeof(double)));
}
BENCHMARK(BM_GetMZIntensityPairs)->Unit(benchmark::kMicrosecond);

static void BM_PlainInterleavingLoop(benchmark::State& state) {
    const Spectrum& s = spectrum();
    const std::vector<double>& mz = s.getMZArray()->data;
    const std::vector<double>& intensity = s.getIntensityArray()->data;
    std::vector<MZIntensityPair> out(kPoints);
    for (auto _ : state) {
        plainLoop(mz, intensity, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPoints * 4 * sizeof(double)));
}
BENCHMARK(BM_PlainInterleavingLoop)->Unit(benchmark::kMicrosecond);

// A custom main runs the equality check before benchmark setup and exits with failure, timing
// nothing, if the two ways disagree.
int main(int argc, char** argv) {
    if (!sameOutput()) {
        std::cerr << "getMZIntensityPairs differs from the plain loop\n";
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
