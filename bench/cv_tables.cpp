// Vocabulary tables: the one-time build of the lookup maps (first lookup in the
// process) and the steady-state lookups.
#include <benchmark/benchmark.h>

#include "cv/CVTermInfo.hpp"

using namespace kavro::cv;

// Must run first: the maps are built by the first lookup of the process.
static void BM_FirstLookupBuildsTables(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(termRecord(MS_ms_level).name.size());
}
BENCHMARK(BM_FirstLookupBuildsTables)->Iterations(1)->Unit(benchmark::kMillisecond);

// Must run second: the supplementary map is built by the first look-up of a newer term.
static void BM_FirstNewerLookupBuildsSupplement(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(termRecord(static_cast<CVID>(1001911)).name.size());
}
BENCHMARK(BM_FirstNewerLookupBuildsSupplement)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_LookupByCVID(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&termRecord(MS_m_z_array));
}
BENCHMARK(BM_LookupByCVID);

// MS:1001911 (Q Exactive) is a term of the newer vocabulary only; MS:99999999 is in none.
static void BM_LookupNewerTermByCVID(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&termRecord(static_cast<CVID>(1001911)));
}
BENCHMARK(BM_LookupNewerTermByCVID);

static void BM_LookupMissingCVID(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&termRecord(static_cast<CVID>(99999999)));
}
BENCHMARK(BM_LookupMissingCVID);

static void BM_LookupByAccession(benchmark::State& state) {
    const std::string accession = "MS:1000514";
    for (auto _ : state) benchmark::DoNotOptimize(&termRecord(accession));
}
BENCHMARK(BM_LookupByAccession);

static void BM_IsDescendantOf(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(isDescendantOf(MS_Thermo_nativeID_format, MS_native_spectrum_identifier_format));
}
BENCHMARK(BM_IsDescendantOf);

BENCHMARK_MAIN();
