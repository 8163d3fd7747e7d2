// Opening (indexing) a 100 MB MGF file and reading every spectrum with its peaks, plain
// and gzip-compressed. The input is generated deterministically on first use and
// removed at exit; bytes processed are the decompressed file size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.hpp"
#include "msdata/MSDataFile.hpp"

using namespace kavro;
using namespace kavro::msdata;

namespace {

// Generation stops at the first spectrum that takes the text past 100 × 2^20 = 104,857,600 bytes,
// so the file ends slightly above this size.
const std::size_t kTargetBytes = 100u << 20;

// Holds the generated input and the totals the benchmarks check their reads against; dir is
// declared first, so it exists before the constructor body asks it for paths.
struct GeneratedFiles {
    bench::ScratchDir dir{"bench-mgf"};
    std::string plain;
    std::string gzip;
    std::size_t bytes = 0;
    // Written counts, compared exactly with what the reader returns.
    std::size_t spectra = 0;
    std::size_t peaks = 0;

    GeneratedFiles() {
        plain = dir.file("generated.mgf");
        gzip = dir.file("generated-gz.mgf");

        std::string text =
            "COM=generated peak lists\nCHARGE=2+ and 3+\nMASS=Monoisotopic\n\n";
        // The extra MiB leaves room for the last spectrum, which starts below the target and runs
        // past it.
        text.reserve(kTargetBytes + (1 << 20));
        // Every value comes from this one generator in a fixed sequence, so adding or moving a
        // draw changes all later spectra.
        bench::XorShift64 next;
        char line[128];
        while (text.size() < kTargetBytes) {
            // Between 50 and 349 peaks per spectrum.
            std::size_t n = 50 + next() % 300;
            // TITLE counts from 0 and SCANS from 1; PEPMASS m/z lies in 300.00–1799.99, charge in
            // 1–4, and retention time grows 0.731 s per spectrum.
            int len = std::snprintf(line, sizeof line,
                                    "BEGIN IONS\nTITLE=Spectrum %zu scan=%zu\nPEPMASS=%.5f %.1f\nCHARGE=%d+\n"
                                    "RTINSECONDS=%.3f\nSCANS=%zu\n",
                                    spectra, spectra + 1, 300 + (next() % 150000) / 100.0,
                                    static_cast<double>(next() % 1000000), static_cast<int>(1 + next() % 4),
                                    spectra * 0.731, spectra + 1);
            text.append(line, static_cast<std::size_t>(len));
            double mz = 100;
            for (std::size_t p = 0; p < n; ++p) {
                // Steps of 0 to 3.99999, so m/z never decreases.
                mz += (next() % 400000) / 100000.0;
                // Odd-indexed peaks are tab-separated and even ones space-separated with a
                // one-decimal intensity, so the parser sees both forms.
                len = std::snprintf(line, sizeof line, p % 2 ? "%.4f\t%.4f\n" : "%.4f %.1f\n", mz,
                                    (next() % 100000000) / 1000.0);
                text.append(line, static_cast<std::size_t>(len));
            }
            text += "END IONS\n\n";
            ++spectra;
            peaks += n;
        }
        bytes = text.size();

        bench::writeBytes(plain, text);
        bench::writeGzip(gzip, text);
    }
};

// Built on the first call and shared by all benchmarks; each benchmark reaches it before its timed
// loop.
const GeneratedFiles& files() {
    static const GeneratedFiles f;
    return f;
}

// Opens the file and reads every spectrum; returns the number of peaks read.
std::size_t readAll(const std::string& path, bool getBinaryData) {
    // Every call reopens and re-indexes the file, so the timed loop measures opening plus reading.
    // With getBinaryData false the sum still relies on defaultArrayLength, which run compares with
    // the generated peak count.
    MSDataFile msd(path);
    const SpectrumList& list = *msd.run.spectrumListPtr;
    std::size_t peaks = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SpectrumPtr s = list.spectrum(i, getBinaryData);
        peaks += s->defaultArrayLength;
        benchmark::DoNotOptimize(s);
    }
    return peaks;
}

void run(benchmark::State& state, const std::string& path, bool getBinaryData) {
    const GeneratedFiles& f = files();
    // One untimed pass validates the reader; a mismatch skips the benchmark instead of reporting a
    // rate for wrong output.
    if (readAll(path, getBinaryData) != f.peaks) {
        state.SkipWithError("peak count differs from the generated file");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(readAll(path, getBinaryData));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["spectra"] = static_cast<double>(f.spectra);
    state.counters["peaks"] = static_cast<double>(f.peaks);
}

void BM_MGF_Plain_ReadAllWithPeaks(benchmark::State& state) { run(state, files().plain, true); }
void BM_MGF_Gzip_ReadAllWithPeaks(benchmark::State& state) { run(state, files().gzip, true); }
void BM_MGF_Plain_ReadAllWithoutPeaks(benchmark::State& state) { run(state, files().plain, false); }

// The count check sits inside the loop, so its cost is part of each timed iteration.
void BM_MGF_Plain_IndexOnly(benchmark::State& state) {
    const GeneratedFiles& f = files();
    for (auto _ : state) {
        MSDataFile msd(f.plain);
        if (msd.run.spectrumListPtr->size() != f.spectra) {
            state.SkipWithError("spectrum count differs from the generated file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

}  // namespace

BENCHMARK(BM_MGF_Plain_IndexOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MGF_Plain_ReadAllWithPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MGF_Plain_ReadAllWithoutPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MGF_Gzip_ReadAllWithPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
