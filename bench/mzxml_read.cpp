// The scan-reader adapter over a generated mzXML file of about 200 MB: 20,000 scans
// (one MS1 scan, then nine MS2 scans with a precursor, repeated), zlib-compressed
// 32-bit peaks, a stored index. Times opening (the stored index, then every scan
// header once), every peak list after opening, and both together.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/BenchSupport.hpp"
#include "binding/VaskAdapter.hpp"
#include "tests/support/AdapterSummary.hpp"

using namespace kavro::binding;

namespace {

// Every loop and check in this file relies on this count. The msRun header writes
// scanCount="20000" literally, so changing the count means changing that text as well.
const std::size_t kScans = 20000;

// Totals taken while the file is written; BenchFile compares them with what the adapter reads back
// before any timing starts.
struct Generated {
    // Sum of the peak counts n over all scans.
    std::size_t peaks = 0;
    double intensitySum = 0;  // sum of all intensities as read back (floats widened)
};

// Writes the benchmark file; the same seed always gives the same bytes.
Generated generateMzXML(const std::filesystem::path& path) {
    kavro::bench::Lcg31 next(20240611);
    Generated g;
    // Opened in binary mode so no newline translation happens; the byte offsets counted below must
    // match real file positions.
    std::ofstream out(path, std::ios::binary);
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.2\">\n"
        " <msRun scanCount=\"20000\" startTime=\"PT0S\" endTime=\"PT6000S\">\n"
        "  <parentFile fileName=\"C:\\data\\bench.RAW\" fileType=\"RAWData\" fileSha1=\"0\"/>\n"
        "  <msInstrument msInstrumentID=\"1\"><msManufacturer category=\"msManufacturer\" value=\"Thermo Scientific\"/>"
        "<msModel category=\"msModel\" value=\"LTQ Orbitrap XL\"/><msIonisation category=\"msIonisation\" value=\"ESI\"/>"
        "<msMassAnalyzer category=\"msMassAnalyzer\" value=\"FTMS\"/><msDetector category=\"msDetector\" value=\"unknown\"/>"
        "<software type=\"acquisition\" name=\"Xcalibur\" version=\"2.5\"/></msInstrument>\n"
        "  <dataProcessing centroided=\"1\"><software type=\"conversion\" name=\"bench\" version=\"1\"/></dataProcessing>\n";
    // Bytes already flushed to the file. `text` holds only the unflushed tail, so anything in
    // `text` sits at file position offset + its position in `text`.
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> offsets;
    // Reused for every scan, so their capacity grows to the largest scan once instead of being
    // reallocated each time.
    std::vector<unsigned char> raw, compressed;
    for (std::size_t s = 0; s < kScans; ++s) {
        // Scans 0, 10, 20, … are MS1; the nine after each are MS2.
        const bool ms1 = s % 10 == 0;
        // MS1 scans get 1500 to 1899 peaks and MS2 scans get 900 to 1199, so every scan has at
        // least 900.
        const std::size_t n = ms1 ? 1500 + next() % 400 : 900 + next() % 300;
        // Eight bytes per peak: a 32-bit m/z followed by a 32-bit intensity.
        raw.resize(n * 8);
        // Each step adds between 0.01 and just under 1.01, so m/z rises strictly within a scan.
        float mz = ms1 ? 300.0f : 100.0f;
        for (std::size_t k = 0; k < n; ++k) {
            mz += 0.01f + static_cast<float>(next() % 100000) / 100000.0f;
            // Intensities lie between 0 and 999999 / 7, about 142857.
            const float intensity = static_cast<float>(next() % 1000000) / 7.0f;
            // The float itself is added, not the integer it came from, so the total equals what
            // decoding the stored 32-bit value gives.
            g.intensitySum += intensity;
            std::uint32_t bits[2];
            // memcpy takes the float's bit pattern into an integer without breaking aliasing
            // rules.
            std::memcpy(&bits[0], &mz, 4);
            std::memcpy(&bits[1], &intensity, 4);
            // Each word is stored most significant byte first, as byteOrder="network" declares.
            // For example, 300.0f, whose bits are 0x43960000, is stored as 43 96 00 00.
            for (int w = 0; w < 2; ++w)
                for (int b = 0; b < 4; ++b) raw[k * 8 + w * 4 + b] = static_cast<unsigned char>(bits[w] >> (24 - 8 * b));
        }
        g.peaks += n;
        // compressBound gives the worst-case size. compress2 then shrinks `size` to the real
        // length, and that length is used for compressedLen and for the base64 input.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        compressed.resize(size);
        if (compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
            throw std::runtime_error("compress2 failed");

        text += "  ";
        // Recorded after the two-space indent, so the index offset points at the '<' of this scan
        // element.
        offsets.push_back(offset + text.size());
        // The num attribute is 1-based. retentionTime is s × 0.3 s in to_string's six-decimal
        // form; for s = 3 it is "PT0.900000S".
        text += "<scan num=\"" + std::to_string(s + 1) + "\" msLevel=\"" + (ms1 ? "1" : "2") + "\" peaksCount=\"" +
                std::to_string(n) + "\" polarity=\"+\" retentionTime=\"PT" + std::to_string(s * 0.3) +
                "S\" lowMz=\"100\" highMz=\"2000\" basePeakMz=\"500.5\" basePeakIntensity=\"1e6\" totIonCurrent=\"3e7\"" +
                (ms1 ? "" : " collisionEnergy=\"35\"") + ">\n";
        // An MS2 scan names as its precursor the 1-based number of the MS1 scan that opens its
        // group. For s = 27 that is 27 / 10 × 10 + 1 = 21, the num of scan s = 20.
        if (!ms1)
            text += "   <precursorMz precursorScanNum=\"" + std::to_string(s / 10 * 10 + 1) +
                    "\" precursorIntensity=\"12345\" precursorCharge=\"2\" activationMethod=\"CID\">" +
                    std::to_string(400 + next() % 800) + ".25</precursorMz>\n";
        // This call to next() comes after the peak draws, so reordering any draw changes every
        // later value and so the file's bytes.
        text += "   <peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"m/z-int\" compressionType=\"zlib\" "
                "compressedLen=\"" + std::to_string(size) + "\">" + kavro::bench::base64(compressed.data(), size) +
                "</peaks>\n  </scan>\n";
        // Flushes once more than 1 MiB is buffered, which bounds memory. Advancing `offset` by the
        // flushed length keeps later recorded offsets absolute.
        if (text.size() > (1 << 20)) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            offset += text.size();
            text.clear();
        }
    }
    text += " </msRun>\n";
    // Taken before the index text is appended, so it points at the leading space of the index
    // element line.
    const std::uint64_t indexOffset = offset + text.size();
    text += " <index name=\"scan\">\n";
    // offsets[s] belongs to the scan whose num is s + 1.
    for (std::size_t s = 0; s < kScans; ++s)
        text += "  <offset id=\"" + std::to_string(s + 1) + "\">" + std::to_string(offsets[s]) + "</offset>\n";
    text += " </index>\n <indexOffset>" + std::to_string(indexOffset) + "</indexOffset>\n <sha1>0</sha1>\n</mzXML>\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed earlier chunk write also leaves the stream failed, so this one check covers every
    // write.
    if (!out) throw std::runtime_error("cannot write the benchmark file");
    return g;
}

// Built once per process. It owns the temporary file and the totals it should yield, and its
// destructor deletes the file.
struct BenchFile {
    std::filesystem::path path;
    Generated expected;

    BenchFile() {
        // The process id in the name keeps benchmark processes running at the same time from
        // overwriting each other's file.
        path = std::filesystem::temp_directory_path() / ("kavro-bench-mzxml-" + std::to_string(::getpid()) + ".mzXML");
        expected = generateMzXML(path);
        // Check the adapter reads what was written before timing it.
        VaskAdapter a(path.string());
        if (a.scanCount() != kScans) throw std::runtime_error("generated file: wrong scan count");
        const kavro::testsupport::PeakTotals read = kavro::testsupport::peakTotals(a);
        // Exact equality: the expected sum is built from the same float values, so any drift means
        // a scan decoded differently.
        if (read.peaks != expected.peaks || read.intensitySum != expected.intensitySum)
            throw std::runtime_error("generated file: peaks read back differ");
        ScanHeaderStruct h{};
        // Index 19999 is zero-based scan s = 19999. That scan is MS2 (19999 % 10 = 9), and its
        // precursor should be 19999 / 10 × 10 + 1 = 19991.
        a.getScanHeader(kScans - 1, h);
        if (h.msLevel != 2 || h.precursorScanNum != static_cast<int>((kScans - 1) / 10 * 10 + 1))
            throw std::runtime_error("generated file: wrong last scan header");
    }
    ~BenchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const BenchFile& benchFile() {
    // A function-local static: the file is generated on the first call, whichever benchmark makes
    // it, and removed at process exit.
    static const BenchFile file;
    return file;
}

// file_MB is a plain value. MB/s is multiplied by the iteration count and divided by elapsed time.
// per_scan inverts the scan rate, giving seconds per scan.
void counters(benchmark::State& state) {
    const double bytes = static_cast<double>(std::filesystem::file_size(benchFile().path));
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_scan"] =
        benchmark::Counter(kScans, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The adapter is constructed inside the loop, so each iteration times one full open.
void BM_MzXMLOpen(benchmark::State& state) {
    const std::string path = benchFile().path.string();
    for (auto _ : state) {
        VaskAdapter a(path);
        benchmark::DoNotOptimize(a.scanCount());
    }
    counters(state);
}
BENCHMARK(BM_MzXMLOpen)->Unit(benchmark::kMillisecond);

void BM_MzXMLAllScanPeaks(benchmark::State& state) {
    // The adapter is opened once, outside the timed loop, so only peak reads are measured.
    VaskAdapter a(benchFile().path.string());
    std::vector<double> v;
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kScans; ++i) {
            a.getScanPeaks(i, v);
            // Every generated scan has at least 900 peaks, so v[1] always exists here.
            sum += v[1];
        }
    }
    benchmark::DoNotOptimize(sum);
    counters(state);
}
BENCHMARK(BM_MzXMLAllScanPeaks)->Unit(benchmark::kMillisecond);

// Opens and reads every peak list in each iteration, timing both costs together.
void BM_MzXMLOpenAndAllScanPeaks(benchmark::State& state) {
    const std::string path = benchFile().path.string();
    std::vector<double> v;
    double sum = 0;
    for (auto _ : state) {
        VaskAdapter a(path);
        for (std::size_t i = 0; i < kScans; ++i) {
            a.getScanPeaks(i, v);
            sum += v[1];
        }
    }
    benchmark::DoNotOptimize(sum);
    counters(state);
}
BENCHMARK(BM_MzXMLOpenAndAllScanPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
