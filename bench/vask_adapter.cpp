// The scan-reader adapter over a generated MGF file of 20,000 spectra: opening (which
// reads every spectrum header once), every scan header, and every peak list. The Java
// benchmark orvant.kavro.bench.VaskBench writes the same file byte for byte and times
// the same work through the binding, for comparison with these figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchSupport.hpp"
#include "binding/VaskAdapter.hpp"
#include "tests/support/AdapterSummary.hpp"

using namespace kavro::binding;

namespace {

const std::size_t kSpectra = 20000;

// Fixed-point text of value / 10^decimals, e.g. (12345, 4) -> "1.2345".
std::string fixedText(std::uint64_t value, int decimals) {
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    std::string fraction = std::to_string(value % scale);
    return std::to_string(value / scale) + "." + std::string(decimals - fraction.size(), '0') + fraction;
}

// The benchmark file; VaskBench.java writes the identical text.
std::string generateMgf(std::size_t& peakCount) {
    kavro::bench::Lcg31 next(12345);
    std::string text;
    peakCount = 0;
    for (std::size_t s = 0; s < kSpectra; ++s) {
        text += "BEGIN IONS\nTITLE=bench spectrum " + std::to_string(s) + "\n";
        text += "PEPMASS=" + fixedText(3000000 + next() % 15000000, 4) + "\n";
        text += "CHARGE=" + std::to_string(1 + next() % 4) + "+\n";
        text += "RTINSECONDS=" + fixedText(s * 1500 + next() % 1000, 3) + "\n";
        const std::uint64_t peaks = 20 + next() % 180;
        std::uint64_t mz = 1000000;
        for (std::uint64_t k = 0; k < peaks; ++k) {
            mz += 1 + next() % 40000;
            text += fixedText(mz, 4) + " " + fixedText(next() % 100000000, 2) + "\n";
        }
        peakCount += peaks;
        text += "END IONS\n\n";
    }
    return text;
}

struct BenchFile {
    std::filesystem::path path;
    std::size_t peaks = 0;

    BenchFile() {
        path = std::filesystem::temp_directory_path() / ("kavro-bench-vask-" + std::to_string(::getpid()) + ".mgf");
        const std::string text = generateMgf(peaks);
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        // Check the adapter reads what was written before timing it.
        VaskAdapter a(path.string());
        if (a.scanCount() != kSpectra)
            throw std::runtime_error("generated file: wrong scan count");
        if (kavro::testsupport::peakTotals(a).peaks != peaks)
            throw std::runtime_error("generated file: wrong peak count");
    }
    ~BenchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const BenchFile& benchFile() {
    static const BenchFile file;
    return file;
}

// Reports the time per spectrum (seconds, shown with an SI prefix: 3.2u is 3.2 us).
void perSpectrum(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSpectra));
    state.counters["per_spectrum"] = benchmark::Counter(
        kSpectra, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VaskOpen(benchmark::State& state) {
    const std::string path = benchFile().path.string();
    for (auto _ : state) {
        VaskAdapter a(path);
        benchmark::DoNotOptimize(a.scanCount());
    }
    perSpectrum(state);
}
BENCHMARK(BM_VaskOpen)->Unit(benchmark::kMillisecond);

void BM_VaskAllScanHeaders(benchmark::State& state) {
    VaskAdapter a(benchFile().path.string());
    ScanHeaderStruct h{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSpectra; ++i) {
            a.getScanHeader(i, h);
            benchmark::DoNotOptimize(h.totIonCurrent);
        }
    }
    perSpectrum(state);
}
BENCHMARK(BM_VaskAllScanHeaders)->Unit(benchmark::kMillisecond);

void BM_VaskAllScanPeaks(benchmark::State& state) {
    VaskAdapter a(benchFile().path.string());
    std::vector<double> v;
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSpectra; ++i) {
            a.getScanPeaks(i, v);
            sum += v.empty() ? 0 : v[1];
        }
    }
    benchmark::DoNotOptimize(sum);
    perSpectrum(state);
    state.counters["peaks"] = static_cast<double>(benchFile().peaks);
}
BENCHMARK(BM_VaskAllScanPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
