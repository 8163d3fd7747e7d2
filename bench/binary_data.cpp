// Peak-array decoding speed in MB/s of encoded text: base64 alone, base64 + zlib and
// base64 + zstd (plain and byte-shuffled), for one large array and for spectrum-sized
// arrays.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include "msdata/codec/BinaryDataEncoder.hpp"
#include "tests/support/Encodings.hpp"
#include "tests/support/ZstdEncodings.hpp"

using kavro::msdata::BinaryDataEncoder;
using kavro::testsupport::base64;
using kavro::testsupport::shuffleBytes;
using kavro::testsupport::zlibCompress;
using kavro::testsupport::zstdCompress;

namespace {

// Peak-like values: interleaved ascending m/z with a few decimals and noisy
// intensities, as a 64-bit little-endian array.
std::vector<double> peakValues(std::size_t pairs, std::uint32_t seed) {
    // Two slots per pair: m/z at each even index and its intensity at the odd one after it.
    std::vector<double> v(2 * pairs);
    std::uint32_t x = seed;
    double mz = 150.0;
    for (std::size_t k = 0; k < pairs; ++k) {
        // One 32-bit linear congruential step per pair; unsigned overflow wraps, so a seed always
        // gives the same sequence.
        x = x * 1664525u + 1013904223u;
        // x >> 20 is 0 to 4095, so each m/z step is between 0.01 and 0.4195 and m/z strictly rises
        // from 150.
        mz += 0.01 + (x >> 20) * 1e-4;
        // Rounded to five decimals so the values carry few significant digits.
        v[2 * k] = std::round(mz * 1e5) / 1e5;
        // x >> 12 is a whole number up to 1,048,575, so the intensity is that integer.
        v[2 * k + 1] = std::round(static_cast<double>(x >> 12) * 10.0) / 10.0;
    }
    return v;
}

// One generated set: the base64 texts to decode, the values each must decode to, and the texts'
// total length, which the rate is given in.
struct Encoded {
    std::vector<std::string> texts;
    std::vector<std::vector<double>> values;
    std::size_t textBytes = 0;
};

// How the arrays are packed before base64.
enum class Packing { None, Zlib, Zstd, ZstdShuffled };

Encoded encode(std::size_t arrays, std::size_t pairs, Packing packing) {
    Encoded e;
    for (std::size_t a = 0; a < arrays; ++a) {
        // Seed a + 1 gives each array its own values while repeating the same set on every run.
        std::vector<double> v = peakValues(pairs, static_cast<std::uint32_t>(a + 1));
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(v.data());
        std::size_t n = v.size() * 8;
        // The doubles' in-memory bytes, copied into a string for the packing helpers.
        const std::string raw(bytes, bytes + n);
        std::string text;
        switch (packing) {
        case Packing::None: text = base64(raw); break;
        case Packing::Zlib: text = base64(zlibCompress(raw)); break;
        case Packing::Zstd: text = base64(zstdCompress(raw)); break;
        // Bytes are shuffled with an element width of 8, the size of a double, before zstd.
        case Packing::ZstdShuffled: text = base64(zstdCompress(shuffleBytes(raw, 8))); break;
        }
        e.textBytes += text.size();
        e.texts.push_back(std::move(text));
        e.values.push_back(std::move(v));
    }
    return e;
}

void run(benchmark::State& state, Packing packing) {
    const std::size_t pairs = static_cast<std::size_t>(state.range(0));
    // Enough arrays for about 4 MiB of raw values: 500 pairs are 8,000 bytes, giving 524 arrays;
    // 2^18 pairs already fill 4 MiB, giving one, and max keeps at least one for anything larger.
    const std::size_t arrays = std::max<std::size_t>(1, (4u << 20) / (pairs * 16));
    const Encoded e = encode(arrays, pairs, packing);
    BinaryDataEncoder::Config config;
    // The decoder's config mirrors the packing that encode used; a mismatch would fail the check
    // below.
    if (packing == Packing::Zlib) config.compression = BinaryDataEncoder::Compression_Zlib;
    if (packing == Packing::Zstd || packing == Packing::ZstdShuffled)
        config.compression = BinaryDataEncoder::Compression_Zstd;
    if (packing == Packing::ZstdShuffled) config.transform = BinaryDataEncoder::Transform_ByteShuffle;
    const BinaryDataEncoder encoder(config);
    std::vector<double> result;
    // Every text is decoded and compared once before timing, so a row that decodes wrongly is
    // skipped instead of reported with a rate.
    for (std::size_t a = 0; a < arrays; ++a) {
        encoder.decode(e.texts[a], result);
        if (result != e.values[a]) {
            state.SkipWithError("decoded values differ from the encoded ones");
            return;
        }
    }
    // Timed part: each iteration decodes every text into the same result vector.
    for (auto _ : state) {
        for (const std::string& text : e.texts) {
            encoder.decode(text, result);
            benchmark::DoNotOptimize(result.data());
        }
    }
    // Rated per byte of base64 text read, not per decoded value byte.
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
        // compressBound gives the largest size compress can produce, so the buffer is big enough
        // before the call sets size to the actual length.
        uLongf size = compressBound(static_cast<uLong>(v.size() * 8));
        std::vector<unsigned char> p(size);
        compress(p.data(), &size, reinterpret_cast<const Bytef*>(v.data()), static_cast<uLong>(v.size() * 8));
        // Trimmed to the compressed length.
        p.resize(size);
        // Base64 length of the packed bytes, rounded up to whole four-character groups: 1,000
        // bytes give 1,336 characters.
        textBytes += (size + 2) / 3 * 4;
        packed.push_back(std::move(p));
    }
    // Exactly the raw size of one array: pairs × 2 doubles × 8 bytes.
    std::vector<unsigned char> out(pairs * 16);
    for (auto _ : state) {
        for (const auto& p : packed) {
            // Reset on every call, since uncompress replaces size with the length it wrote.
            uLongf size = static_cast<uLongf>(out.size());
            uncompress(out.data(), &size, p.data(), static_cast<uLong>(p.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Rated per byte of the base64 text the packed bytes would make, like the rows below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(textBytes));
}
BENCHMARK(BM_ZlibUncompressOnly)->Arg(500)->Arg(1 << 18);

// Reference: libzstd's one-call decompression of the same packed bytes into a buffer of
// the known size, with no base64; what the zstd rows cannot beat.
static void BM_ZstdDecompressOnly(benchmark::State& state) {
    const std::size_t pairs = static_cast<std::size_t>(state.range(0));
    const std::size_t arrays = std::max<std::size_t>(1, (4u << 20) / (pairs * 16));
    std::vector<std::string> packed;
    std::size_t textBytes = 0;
    for (std::size_t a = 0; a < arrays; ++a) {
        std::vector<double> v = peakValues(pairs, static_cast<std::uint32_t>(a + 1));
        // The same zstd packing as the Base64Zstd row, from the same seeds.
        packed.push_back(zstdCompress(std::string(reinterpret_cast<const char*>(v.data()), v.size() * 8)));
        textBytes += (packed.back().size() + 2) / 3 * 4;
    }
    std::vector<unsigned char> out(pairs * 16);
    // One decompression context is created before the loop, reused for every array and iteration,
    // and freed after it.
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    for (auto _ : state) {
        for (const std::string& p : packed) {
            // The return value is kept observable as well as the output.
            benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, out.data(), out.size(), p.data(), p.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    ZSTD_freeDCtx(dctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(textBytes));
}
BENCHMARK(BM_ZstdDecompressOnly)->Arg(500)->Arg(1 << 18);

// The four rows share run and differ only in packing; each runs at 500 and 262,144 pairs.
static void BM_Base64(benchmark::State& state) { run(state, Packing::None); }
BENCHMARK(BM_Base64)->Arg(500)->Arg(1 << 18);

static void BM_Base64Zlib(benchmark::State& state) { run(state, Packing::Zlib); }
BENCHMARK(BM_Base64Zlib)->Arg(500)->Arg(1 << 18);

static void BM_Base64Zstd(benchmark::State& state) { run(state, Packing::Zstd); }
BENCHMARK(BM_Base64Zstd)->Arg(500)->Arg(1 << 18);

static void BM_Base64ZstdShuffled(benchmark::State& state) { run(state, Packing::ZstdShuffled); }
BENCHMARK(BM_Base64ZstdShuffled)->Arg(500)->Arg(1 << 18);

BENCHMARK_MAIN();
