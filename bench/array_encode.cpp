// Peak-array encoding speed in MB/s of values, and the size of what each encoding
// stores (counter "ratio": stored text over raw value bytes), for spectrum-sized arrays
// shaped like the synthetic benchmark file's: ascending 64-bit m/z drawn uniformly,
// 32-bit log-normal intensities. Every encoding the writer offers, at its default level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "msdata/writer/ArrayEncoder.hpp"

using namespace kavro::msdata;

namespace {

// Holds every generated array of one peak count; bytes counts the raw value bytes of all of them
// and is the denominator of both the throughput and the ratio.
struct Arrays {
    std::vector<BinaryDataArray> arrays;
    std::size_t bytes = 0;
};

// 100 spectra of `peaks` peaks: an m/z and an intensity array each.
const Arrays& spectra(std::size_t peaks) {
    // Cache keyed by peak count and searched linearly, so each size's arrays are generated once
    // and reused by every row that asks for the same Arg.
    static std::vector<std::pair<std::size_t, Arrays>> made;
    for (auto& m : made)
        if (m.first == peaks) return m.second;
    Arrays a;
    // A fixed seed makes the arrays the same on every run and for every encoding row.
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> uniform(300.0, 1800.0);
    std::lognormal_distribution<double> intensity(10.0, 1.6);
    for (int s = 0; s < 100; ++s) {
        BinaryDataArray mz, in;
        // The cvParams name each array's kind, unit and precision: m/z as 64-bit, intensity as
        // 32-bit.
        mz.cvParams.emplace_back(kavro::cv::MS_m_z_array, "", kavro::cv::MS_m_z);
        mz.cvParams.emplace_back(kavro::cv::MS_64_bit_float);
        in.cvParams.emplace_back(kavro::cv::MS_intensity_array, "", kavro::cv::MS_number_of_counts);
        in.cvParams.emplace_back(kavro::cv::MS_32_bit_float);
        for (std::size_t k = 0; k < peaks; ++k) {
            mz.data.push_back(uniform(rng));
            in.data.push_back(static_cast<float>(intensity(rng)));
        }
        // The uniform draws are sorted so m/z rises within each spectrum.
        std::sort(mz.data.begin(), mz.data.end());
        // 12 bytes per peak, 8 for the double m/z plus 4 for the float intensity; at 800 peaks
        // that is 100 × 800 × 12 = 960,000 bytes.
        a.bytes += peaks * 12;
        a.arrays.push_back(std::move(mz));
        a.arrays.push_back(std::move(in));
    }
    made.emplace_back(peaks, std::move(a));
    return made.back().second;
}

void BM_Encode(benchmark::State& state, const std::string& name, int level) {
    EncodingOptions options = EncodingOptions::named(name);
    // The one level goes into all four encodings the options hold, whichever of them encodingFor
    // picks for an array.
    for (ArrayEncoding* e : {&options.mz, &options.intensity, &options.time, &options.other}) e->level = level;
    const Arrays& a = spectra(static_cast<std::size_t>(state.range(0)));
    // The same scratch and output objects serve every call, across all iterations.
    EncodeScratch scratch;
    EncodedArray out;
    std::size_t stored = 0;
    for (auto _ : state) {
        // stored is reset each pass, so after the loop it holds the size of the final pass only.
        stored = 0;
        for (const BinaryDataArray& array : a.arrays) {
            encodeArray(array, encodingFor(array, options), out, scratch);
            stored += out.text.size();
        }
        // Keeps the last encoded text observable so the encoding work cannot be dropped.
        benchmark::DoNotOptimize(out.text.data());
    }
    // Rated on raw value bytes, so MB/s is of input values, not of the stored text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.bytes));
    // Stored text over raw bytes: 480,000 characters for 960,000 value bytes give 0.5; above 1 the
    // text is larger than the values.
    state.counters["ratio"] = static_cast<double>(stored) / static_cast<double>(a.bytes);
}

}  // namespace

// Each row runs at 800 and 3000 peaks per spectrum; the last argument is the level written into
// the options.
BENCHMARK_CAPTURE(BM_Encode, none, std::string("none"), -1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zlib_level0, std::string("zlib"), 0)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zlib_level1, std::string("zlib"), 1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zlib_level2, std::string("zlib"), 2)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zlib_level3, std::string("zlib"), 3)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zstd_level1, std::string("zstd"), 1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zstd, std::string("zstd"), -1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zstd_shuffle, std::string("zstd-shuffle"), -1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, zstd_dict, std::string("zstd-dict"), -1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, numpress, std::string("numpress"), -1)->Arg(800)->Arg(3000);
BENCHMARK_CAPTURE(BM_Encode, numpress_zstd, std::string("numpress-zstd"), -1)->Arg(800)->Arg(3000);
BENCHMARK_MAIN();
