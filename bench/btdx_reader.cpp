// Opening (indexing) a BTDX file of 20,000 compounds and reading every compound with
// its peaks, plain and gzip-compressed. The input is generated deterministically on
// first use and removed at exit; bytes processed are the decompressed file size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchSupport.hpp"
#include "msdata/MSDataFile.hpp"

using namespace kavro;
using namespace kavro::msdata;

namespace {

// Number of compounds; the index-only row expects the opened file to list exactly this many
// spectra.
const std::size_t kCompounds = 20000;

struct GeneratedFiles {
    // Declared first, so the directory exists before the constructor names files in it; removing
    // it is left to ScratchDir.
    bench::ScratchDir dir{"bench-btdx"};
    std::string plain;
    std::string gzip;
    std::size_t bytes = 0;
    std::size_t peaks = 0;
    double intensitySum = 0;  // of every peak, in file order: the reference for the reads

    // Builds the whole document in memory, then writes it once plain and once gzip-compressed.
    GeneratedFiles() {
        plain = dir.file("generated.xml");
        gzip = dir.file("generated.xml.gz");

        std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root>\n <compounds>\n";
        // Default seed, so the generated file is the same on every run.
        bench::XorShift64 next;
        char line[256];
        for (std::size_t c = 0; c < kCompounds; ++c) {
            // Per compound: rt is 0.731 s per index, precursor m/z from 300 to about 1800, charge
            // 1 to 4, target position a letter A to P with 1 to 24, chip position 0 to 3.
            int len = std::snprintf(line, sizeof line,
                                    "  <cmpd cmpdnr=\"%zu\" rt=\"%.3f\" rt_unit=\"s\">\n"
                                    "   <title>Compound %zu</title>\n"
                                    "   <precursor mz=\"%.5f\" i=\"%.1f\" z=\"%d\" TargetPosition=\"%c%zu\" "
                                    "ChipPosition=\"%zu\"/>\n"
                                    "   <ms_spectrum msms_stage=\"2\">\n    <ms_peaks>\n",
                                    c + 1, c * 0.731, c + 1, 300 + (next() % 150000) / 100.0,
                                    static_cast<double>(next() % 1000000), static_cast<int>(1 + next() % 4),
                                    static_cast<char>('A' + c % 16), 1 + c % 24, c % 4);
            text.append(line, static_cast<std::size_t>(len));
            // 20 to 179 peaks per compound.
            const std::size_t n = 20 + next() % 160;
            double mz = 100;
            for (std::size_t p = 0; p < n; ++p) {
                // m/z starts at 100 and rises by under 4 per peak.
                mz += (next() % 400000) / 100000.0;
                len = std::snprintf(line, sizeof line, "     <pk mz=\"%.4f\" i=\"%.1f\"/>\n", mz,
                                    (next() % 100000000) / 1000.0);
                text.append(line, static_cast<std::size_t>(len));
                // The intensity is parsed back from the printed text, so the reference holds
                // exactly what a reader sees (one decimal), summed in the order readAll adds them;
                // that is what lets the check compare the sums with !=.
                intensitySum += std::strtod(std::strstr(line, "i=\"") + 3, nullptr);
            }
            text += "    </ms_peaks>\n   </ms_spectrum>\n  </cmpd>\n";
            peaks += n;
        }
        text += " </compounds>\n</root>\n";
        // Uncompressed size; both the plain and the gzip rows are rated by it.
        bytes = text.size();

        bench::writeBytes(plain, text);
        bench::writeGzip(gzip, text);
    }
};

// Function-local static: the files are generated on the first call and shared by every benchmark.
const GeneratedFiles& files() {
    static const GeneratedFiles f;
    return f;
}

struct Totals {
    std::size_t peaks = 0;
    double intensitySum = 0;
};

// Opens the file and reads every compound.
Totals readAll(const std::string& path, bool getBinaryData) {
    // Constructing the file opens and indexes it, so each timed read includes the indexing.
    MSDataFile msd(path);
    const SpectrumList& list = *msd.run.spectrumListPtr;
    Totals t;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Without binary data defaultArrayLength still gives the peak count, so the peak check
        // holds in both modes.
        SpectrumPtr s = list.spectrum(i, getBinaryData);
        t.peaks += s->defaultArrayLength;
        if (getBinaryData)
            for (double v : s->getIntensityArray()->data) t.intensitySum += v;
        benchmark::DoNotOptimize(s);
    }
    return t;
}

void run(benchmark::State& state, const std::string& path, bool getBinaryData) {
    const GeneratedFiles& f = files();
    const Totals check = readAll(path, getBinaryData);
    // Checked once before timing; the intensity sum only when peaks are read.
    if (check.peaks != f.peaks || (getBinaryData && check.intensitySum != f.intensitySum)) {
        state.SkipWithError("peaks read differ from the generated file");
        return;
    }
    // DoNotOptimize on the totals keeps the reads from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(readAll(path, getBinaryData));
    // Rated by the uncompressed size in every row, so the gzip row's MB/s compares directly with
    // the plain one.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["compounds"] = static_cast<double>(kCompounds);
    state.counters["peaks"] = static_cast<double>(f.peaks);
}

void BM_BTDX_Plain_ReadAllWithPeaks(benchmark::State& state) { run(state, files().plain, true); }
void BM_BTDX_Gzip_ReadAllWithPeaks(benchmark::State& state) { run(state, files().gzip, true); }
void BM_BTDX_Plain_ReadAllWithoutPeaks(benchmark::State& state) { run(state, files().plain, false); }

// Only opens the file and reads no spectra; the count is checked on every iteration.
void BM_BTDX_Plain_IndexOnly(benchmark::State& state) {
    const GeneratedFiles& f = files();
    for (auto _ : state) {
        MSDataFile msd(f.plain);
        if (msd.run.spectrumListPtr->size() != kCompounds) {
            state.SkipWithError("compound count differs from the generated file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

}  // namespace

// Real time in milliseconds for all four rows, since each iteration handles a whole file.
BENCHMARK(BM_BTDX_Plain_IndexOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BTDX_Plain_ReadAllWithPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BTDX_Plain_ReadAllWithoutPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BTDX_Gzip_ReadAllWithPeaks)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
