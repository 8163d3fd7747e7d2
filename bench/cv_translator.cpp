// Building the free-text translator (once per adapter or mzXML header) and translating.
#include <benchmark/benchmark.h>

#include "cv/CVTermInfo.hpp"
#include "data/CVTranslator.hpp"

using kavro::data::CVTranslator;

static void BM_Construct(benchmark::State& state) {
    kavro::cv::termRecord(kavro::cv::MS_ms_level);  // the vocabulary maps are built once per process
    for (auto _ : state) {
        CVTranslator t;
        benchmark::DoNotOptimize(t.size());
    }
}
BENCHMARK(BM_Construct)->Unit(benchmark::kMillisecond);

static void BM_Translate(benchmark::State& state) {
    const CVTranslator t;
    const std::string text = "Electrospray Ionization";
    for (auto _ : state) benchmark::DoNotOptimize(t.translate(text));
}
BENCHMARK(BM_Translate);

BENCHMARK_MAIN();
