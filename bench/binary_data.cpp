// Peak-array decoding speed in MB/s of encoded text: base64 alone and base64 + zlib,
// for one large array and for spectrum-sized arrays.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "msdata/codec/BinaryDataEncoder.hpp"
#include "tests/support/Encodings.hpp"

using kavro::msdata::BinaryDataEncoder;
using kavro::testsupport::base64;
using kavro::testsupport::zlibCompress;

namespace {

// Peak-like values: interleaved ascending m/z with a few decimals and noisy
// intensities, as a 64-bit little-endian array.
std::vector<double> peakValues(std::size_t pairs, std::uint32_t seed) {
    std::vector<double> v(2 * pairs);
    std::uint32_t x = seed;
    double mz = 150.0;
    for (std::size_t k = 0; k < pairs; ++k) {
        x = x * 1664525u + 1013904223u;
        mz += 0.01 + (x >> 20) * 1e-4;
        v[2 * k] = std::round(mz * 1e5) / 1e5;
        v[2 * k + 1] = std::round(static_cast<double>(x >> 12) * 10.0) / 10.0;
    }
    return v;
}

struct Encoded {
    std::vector<std::string> texts;
    std::vector<std::vector<double>> values;
    std::size_t textBytes = 0;
};

Encoded encode(std::size_t arrays, std::size_t pairs, bool zlib) {
    Encoded e;
    for (std::size_t a = 0; a < arrays; ++a) {
        std::vector<double> v = peakValues(pairs, static_cast<std::uint32_t>(a + 1));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(v.data());
        std::size_t n = v.size() * 8;
        std::string text = zlib ? base64(zlibCompress(std::string(bytes, bytes + n))) : base64(bytes, n);
        e.textBytes += text.size();
        e.texts.push_back(std::move(text));
        e.values.push_back(std::move(v));
    }
    return e;
}

void run(benchmark::State& state, bool zlib) {
    const std::size_t pairs = static_cast<std::size_t>(state.range(0));
    const std::size_t arrays = std::max<std::size_t>(1, (4u << 20) / (pairs * 16));
    const Encoded e = encode(arrays, pairs, zlib);
    BinaryDataEncoder::Config config;
    if (zlib) config.compression = BinaryDataEncoder::Compression_Zlib;
    const BinaryDataEncoder encoder(config);
    std::vector<double> result;
    for (std::size_t a = 0; a < arrays; ++a) {
        encoder.decode(e.texts[a], result);
        if (result != e.values[a]) {
            state.SkipWithError("decoded values differ from the encoded ones");
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& text : e.texts) {
            encoder.decode(text, result);
            benchmark::DoNotOptimize(result.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.textBytes));
    state.counters["arrays"] = static_cast<double>(arrays);
}

}  // namespace

// Reference: zlib's own one-call inflate of the same packed bytes into a buffer of the
// known size, with no base64 and no Boost; what the zlib rows cannot beat.
static void BM_ZlibUncompressOnly(benchmark::State& state) {
    const std::size_t pairs = static_cast<std::size_t>(state.range(0));
    const std::size_t arrays = std::max<std::size_t>(1, (4u << 20) / (pairs * 16));
    std::vector<std::vector<unsigned char>> packed;
    std::size_t textBytes = 0;
    for (std::size_t a = 0; a < arrays; ++a) {
        std::vector<double> v = peakValues(pairs, static_cast<std::uint32_t>(a + 1));
        uLongf size = compressBound(static_cast<uLong>(v.size() * 8));
        std::vector<unsigned char> p(size);
        compress(p.data(), &size, reinterpret_cast<const Bytef*>(v.data()), static_cast<uLong>(v.size() * 8));
        p.resize(size);
        textBytes += (size + 2) / 3 * 4;
        packed.push_back(std::move(p));
    }
    std::vector<unsigned char> out(pairs * 16);
    for (auto _ : state) {
        for (const auto& p : packed) {
            uLongf size = static_cast<uLongf>(out.size());
            uncompress(out.data(), &size, p.data(), static_cast<uLong>(p.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Rated per byte of the base64 text the packed bytes would make, like the rows below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(textBytes));
}
BENCHMARK(BM_ZlibUncompressOnly)->Arg(500)->Arg(1 << 18);

static void BM_Base64(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_Base64)->Arg(500)->Arg(1 << 18);

static void BM_Base64Zlib(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_Base64Zlib)->Arg(500)->Arg(1 << 18);

BENCHMARK_MAIN();
