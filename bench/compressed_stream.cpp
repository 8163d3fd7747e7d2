// Speed of the random-access gzip stream on 200 MB of generated mzML-like text:
// sequential reading against `gzip -dc` and plain zlib, index building, random 4 KiB
// reads and how their cost grows with the distance from the checkpoint before them,
// checkpoint memory; and the SHA-1 file checksum. The inputs are written to a temp
// directory at start and removed at exit. A summary follows the benchmark table.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "tests/support/Encodings.hpp"
#include "util/SHA1Calculator.hpp"
#include "util/gzip/random_access_compressed_ifstream.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using kavro::util::random_access_compressed_ifstream;
using kavro::util::random_access_compressed_streambuf;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Bytes in a MiB, for the checkpoint-memory figure.
constexpr std::int64_t kMiB = 1048576;
// 200,000,000 bytes, decimal megabytes like the MB/s figures in the summary.
constexpr std::size_t kContentSize = 200 * 1000 * 1000;

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three input bytes into a 24-bit value and emits four characters, one per 6-bit group
// from the top.
void appendBase64(std::string& out, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
}

// Spectra as an mzML writer lays them out: repeated element and parameter text,
// numbers, and base64 peak arrays of 32-bit floats (m/z rising, intensities rounded).
std::string makeContent(std::size_t size) {
    // Reserved past size because the loop stops only after a whole spectrum has pushed the text
    // over it.
    std::string text;
    text.reserve(size + 65536);
    // Fixed seed: the same content, and so the same compressed file, on every run.
    std::mt19937 rng(12345);
    char line[1024];
    std::vector<float> values;
    for (int scan = 1; text.size() < size; ++scan) {
        // 20 to 179 peaks, the count used for defaultArrayLength and for both arrays.
        int peaks = 20 + static_cast<int>(rng() % 160);
        double rt = scan * 0.0137;
        int n = std::snprintf(line, sizeof line,
                              "<spectrum index=\"%d\" id=\"controllerType=0 controllerNumber=1 scan=%d\" "
                              "defaultArrayLength=\"%d\">\n"
                              "  <cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"%d\"/>\n"
                              "  <cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" "
                              "value=\"%.6e\"/>\n"
                              "  <cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" "
                              "value=\"%.5f\" unitCvRef=\"UO\" unitAccession=\"UO:0000031\" unitName=\"minute\"/>\n",
                              scan - 1, scan, peaks, 1 + int(rng() % 2), double(rng() % 100000000) * 31.7, rt);
        text.append(line, static_cast<std::size_t>(n));
        n = std::snprintf(line, sizeof line,
                          "  <scanList count=\"1\">\n    <cvParam cvRef=\"MS\" accession=\"MS:1000795\" "
                          "name=\"no combination\" value=\"\"/>\n    <scan instrumentConfigurationRef=\"IC1\">\n"
                          "      <scanWindowList count=\"1\"><scanWindow>\n"
                          "        <cvParam cvRef=\"MS\" accession=\"MS:1000501\" name=\"scan window lower limit\" "
                          "value=\"%d\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                          "      </scanWindow></scanWindowList>\n    </scan>\n  </scanList>\n"
                          "  <precursorList count=\"1\"><precursor spectrumRef=\"scan=%d\"><selectedIonList "
                          "count=\"1\"><selectedIon>\n    <cvParam cvRef=\"MS\" accession=\"MS:1000744\" "
                          "name=\"selected ion m/z\" value=\"%.6f\"/>\n  </selectedIon></selectedIonList>"
                          "</precursor></precursorList>\n  <binaryDataArrayList count=\"2\">\n",
                          100 + int(rng() % 3) * 100, scan > 1 ? scan - 1 : 1, 300 + (rng() % 1500000) / 1000.0);
        text.append(line, static_cast<std::size_t>(n));
        // Pass 0 stores the rising m/z as floats, pass 1 whole intensities below 20,000; mz still
        // advances in pass 1, so that pass draws two numbers per peak.
        for (int array = 0; array < 2; ++array) {
            values.clear();
            double mz = 100.0 + (rng() % 1000) / 10.0;
            for (int i = 0; i < peaks; ++i) {
                mz += (rng() % 50000) / 10000.0;
                values.push_back(array == 0 ? float(mz) : float(rng() % 20000));
            }
            // encodedLength is the padded base64 length of the floats: 100 peaks are 400 bytes and
            // (400 + 2) / 3 × 4 = 536.
            n = std::snprintf(line, sizeof line,
                              "  <binaryDataArray encodedLength=\"%zu\">\n"
                              "    <cvParam cvRef=\"MS\" accession=\"%s\" name=\"%s\" value=\"\"/>\n    <binary>",
                              (values.size() * 4 + 2) / 3 * 4, array == 0 ? "MS:1000514" : "MS:1000515",
                              array == 0 ? "m/z array" : "intensity array");
            text.append(line, static_cast<std::size_t>(n));
            appendBase64(text, reinterpret_cast<const unsigned char*>(values.data()), values.size() * 4);
            text += "</binary>\n  </binaryDataArray>\n";
        }
        text += "  </binaryDataArrayList>\n</spectrum>\n";
    }
    // Cut to exactly size, possibly inside an element, so the text always has kContentSize bytes.
    text.resize(size);
    return text;
}

// The plain and gzip inputs in a private temp directory; size is the decompressed length every
// rate is based on.
struct Inputs {
    fs::path dir;
    std::string plainFile, gzFile;
    std::int64_t size = 0, compressedSize = 0;

    Inputs() {
        std::string pattern = (fs::temp_directory_path() / "kavro-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory; a
        // failure throws.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        std::string content = makeContent(kContentSize);
        // Window bits 31 (15 + 16) ask zlib for a gzip wrapper, the format both gzip -dc and the
        // stream read.
        std::string packed = kavro::testsupport::deflateWith(content, Z_DEFAULT_COMPRESSION, 31);
        plainFile = (dir / "spectra.mzML").string();
        gzFile = (dir / "spectra.mzML.gz").string();
        // The temporary streams close at the end of each statement, so both files are complete
        // before any benchmark runs.
        std::ofstream(plainFile, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        std::ofstream(gzFile, std::ios::binary).write(packed.data(), static_cast<std::streamsize>(packed.size()));
        size = static_cast<std::int64_t>(content.size());
        compressedSize = static_cast<std::int64_t>(packed.size());
    }
    // Removes the directory at exit; the error_code overload keeps a failed removal from throwing
    // in a destructor.
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built once on the first call; main calls it before running benchmarks so generation and
// compression are not timed.
const Inputs& inputs() {
    static const Inputs in;
    return in;
}

// Wall and CPU seconds of one measurement. The machine may be shared, so the summary
// compares CPU time; wall time is shown beside it.
struct Timing {
    // Seconds, from the wall clock and from whichever CPU clock was used.
    double wall = 0, cpu = 0;
};

// Steady clock, so differences are not moved by changes to the system clock.
double wallNow() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}
// Process CPU time by default; timedRead passes the thread clock instead.
double cpuNow(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// User plus system time of children that have ended and been waited for, which is where gzip's CPU
// shows up; seconds and microseconds are summed separately, then combined.
double childCpuNow() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Reads both clocks on construction; elapsed returns the differences since then and can be called
// more than once.
class Stopwatch {
public:
    // The default argument is a captureless lambda, which converts to the function pointer the
    // constructor takes.
    explicit Stopwatch(double (*cpu)() = [] { return cpuNow(); }) : cpu_(cpu), wall0_(wallNow()), cpu0_(cpu()) {}
    Timing elapsed() const { return {wallNow() - wall0_, cpu_() - cpu0_}; }

private:
    double (*cpu_)();
    double wall0_, cpu0_;
};

// Figures gathered for the summary after the run (the last iteration of each).
struct Summary {
    // One Timing per summary line; each benchmark overwrites its slot on every iteration, so the
    // last iteration is what gets printed.
    Timing gzip, zlib, stream, stream64K, getline, plain, index, sha1;
    // From the random 4 KiB reads: CPU median, 90th percentile and maximum, and wall median, in
    // ms.
    double medianMs = 0, p90Ms = 0, maxMs = 0, medianWallMs = 0;
    // Checkpoint memory in KiB per MiB of decompressed data.
    double kibPerMiB = 0;
    std::size_t checkpoints = 0;
    // One entry per seek-distance row, appended in the order the rows run.
    struct Distance {
        int kib;
        double medianMs, medianWallMs;
    };
    std::vector<Distance> byDistance;
};
// Static, so the benchmarks fill it and printSummary reads it after the run.
Summary& summary() {
    static Summary s;
    return s;
}

// Sorts a copy; returns the upper middle element for even sizes (index 2 of 4) and 0 when empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GzipDc(benchmark::State& state) {
    const Inputs& in = inputs();
    // Single quotes keep the path one shell word; output goes to /dev/null so only decompression
    // is measured.
    std::string command = "gzip -dc '" + in.gzFile + "' > /dev/null";
    for (auto _ : state) {
        // The children's CPU clock, since std::system waits for gzip to exit and its time is
        // counted then.
        Stopwatch watch(childCpuNow);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gzip -dc failed");
            return;
        }
        summary().gzip = watch.elapsed();
        // Manual time, because the work runs in another process that the benchmark's own timers do
        // not see.
        state.SetIterationTime(summary().gzip.wall);
    }
    state.SetBytesProcessed(state.iterations() * in.size);
    // Child CPU seconds of the last iteration.
    state.counters["child_cpu_s"] = summary().gzip.cpu;
}

// zlib on its own, the same 256 KiB output buffer, no stream around it.
void BM_ZlibInflate(benchmark::State& state) {
    const Inputs& in = inputs();
    // 64 KiB of compressed input per read and a 256 KiB output buffer reused for every inflate
    // call; output is counted and discarded.
    std::vector<unsigned char> inBuf(65536), outBuf(262144);
    for (auto _ : state) {
        Stopwatch watch;
        std::FILE* f = std::fopen(in.gzFile.c_str(), "rb");
        z_stream z{};
        // 31 makes inflate expect a gzip header.
        inflateInit2(&z, 31);
        std::int64_t total = 0;
        int ret = Z_OK;
        while (ret != Z_STREAM_END) {
            z.avail_in = static_cast<uInt>(std::fread(inBuf.data(), 1, inBuf.size(), f));
            // End of file before Z_STREAM_END stops the loop; the size check below then catches a
            // short result.
            if (z.avail_in == 0) break;
            z.next_in = inBuf.data();
            // Inflates until this input chunk is used up, restarting at the buffer's start each
            // time since the output is not kept.
            do {
                z.next_out = outBuf.data();
                z.avail_out = static_cast<uInt>(outBuf.size());
                ret = inflate(&z, Z_NO_FLUSH);
                total += static_cast<std::int64_t>(outBuf.size() - z.avail_out);
            } while (z.avail_in != 0 && ret == Z_OK);
        }
        inflateEnd(&z);
        std::fclose(f);
        // total must equal the decompressed size exactly.
        if (total != in.size) state.SkipWithError("zlib size mismatch");
        summary().zlib = watch.elapsed();
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

// Whole file through the stream in blocks of range(0) bytes; range(1) = 1 for gzip.
void BM_SequentialRead(benchmark::State& state) {
    const Inputs& in = inputs();
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    // range(1) picks the gzip file or the plain one; the same stream class opens both.
    const bool gz = state.range(1) != 0;
    std::vector<char> buf(block);
    for (auto _ : state) {
        Stopwatch watch;
        random_access_compressed_ifstream stream(gz ? in.gzFile : in.plainFile);
        std::int64_t total = 0;
        // The last read falls short and sets failbit, but gcount still holds its bytes, so they
        // are counted before the loop ends on a zero count.
        while (stream.read(buf.data(), static_cast<std::streamsize>(block)) || stream.gcount() > 0)
            total += stream.gcount();
        if (total != in.size) state.SkipWithError("size mismatch");
        Timing t = watch.elapsed();
        // Summary slot by arguments: plain file, gzip at 1 MiB, otherwise gzip at 64 KiB, matching
        // the three registered Args.
        if (!gz) summary().plain = t;
        else if (block == 1048576) summary().stream = t;
        else summary().stream64K = t;
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

void BM_SequentialGetline(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Stopwatch watch;
        random_access_compressed_ifstream stream(in.gzFile);
        std::string line;
        std::int64_t total = 0;
        while (std::getline(stream, line)) total += static_cast<std::int64_t>(line.size()) + 1;
        if (total < in.size) state.SkipWithError("size mismatch");
        summary().getline = watch.elapsed();
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

// The first seek from the end builds the whole index in one pass.
void BM_IndexBuild(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Stopwatch watch;
        // The gzip buffer itself, so that its checkpoints can be asked for.
        random_access_compressed_streambuf buf(in.gzFile.c_str());
        std::istream stream(&buf);
        // Seeking to the end decompresses the whole file, recording checkpoints on the way.
        stream.seekg(0, std::ios_base::end);
        // tellg at the end must equal the decompressed size.
        if (stream.tellg() != in.size) state.SkipWithError("size mismatch");
        Summary& s = summary();
        s.index = watch.elapsed();
        s.checkpoints = buf.checkpointOffsets().size();
        // For example, 200,000,000 bytes are about 190.7 MiB, so 19,070 KiB of checkpoints would
        // give 100 KiB per MiB.
        s.kibPerMiB = double(buf.checkpointBytes()) / 1024.0 / (double(in.size) / double(kMiB));
    }
    state.SetBytesProcessed(state.iterations() * in.size);
    state.counters["checkpoints"] = double(summary().checkpoints);
    state.counters["KiB_per_MiB"] = summary().kibPerMiB;
}

// A stream with its index built, a plain stream beside it to check every read.
struct IndexedStreams {
    // Declared before gz, so the buffer exists when gz is constructed over it.
    random_access_compressed_streambuf gzBuffer{inputs().gzFile.c_str()};
    std::istream gz{&gzBuffer};
    // The plain file through the same stream class, the reference every gzip read is compared
    // with.
    random_access_compressed_ifstream plain{inputs().plainFile};
    std::vector<std::int64_t> checkpoints;
    IndexedStreams() {
        // Builds the index at construction, so the seek rows do not pay for it.
        gz.seekg(0, std::ios_base::end);
        // Copied once; the distance rows aim their reads at set offsets past these.
        checkpoints = gzBuffer.checkpointOffsets();
    }
};
// Static: built on first use and shared by the random-read and distance rows.
IndexedStreams& indexedStreams() {
    static IndexedStreams s;
    return s;
}

// Seeks to `target`, reads 4 KiB and checks them against the plain file; returns the
// time of the gzip seek and read alone (CPU time of this thread, and wall time).
Timing timedRead(IndexedStreams& s, std::int64_t target, benchmark::State& state) {
    char got[4096], want[4096];
    // Clears state left by an earlier read or the end seek; a set failbit would make seekg fail.
    s.gz.clear();
    // Thread CPU clock, so only this thread's work is counted.
    double wall0 = wallNow(), cpu0 = cpuNow(CLOCK_THREAD_CPUTIME_ID);
    s.gz.seekg(target);
    s.gz.read(got, sizeof got);
    // Timing stops here, before the plain reference read.
    Timing t{wallNow() - wall0, cpuNow(CLOCK_THREAD_CPUTIME_ID) - cpu0};
    s.plain.clear();
    s.plain.seekg(target);
    s.plain.read(want, sizeof want);
    // Both the byte count and the bytes must match.
    if (s.gz.gcount() != s.plain.gcount() || std::memcmp(got, want, static_cast<std::size_t>(s.gz.gcount())) != 0)
        state.SkipWithError("read differs from the plain file");
    return t;
}

void BM_RandomSeekRead4KiB(benchmark::State& state) {
    IndexedStreams& s = indexedStreams();
    std::mt19937_64 rng(42);
    // Offsets up to size − 4096, so every read can return a full 4 KiB.
    std::uniform_int_distribution<std::int64_t> offset(0, inputs().size - 4096);
    std::vector<double> cpuMs, wallMs;
    for (auto _ : state) {
        Timing t = timedRead(s, offset(rng), state);
        // Manual wall time, so the table excludes the reference read; CPU samples are kept for the
        // summary.
        state.SetIterationTime(t.wall);
        cpuMs.push_back(t.cpu * 1000.0);
        wallMs.push_back(t.wall * 1000.0);
    }
    // Sorted so percentiles are taken by index: with 1000 samples the median is at 500, p90 at 900
    // and the maximum last.
    std::sort(cpuMs.begin(), cpuMs.end());
    Summary& sum = summary();
    sum.medianMs = cpuMs[cpuMs.size() / 2];
    sum.p90Ms = cpuMs[cpuMs.size() * 9 / 10];
    sum.maxMs = cpuMs.back();
    sum.medianWallMs = median(wallMs);
    state.counters["median_cpu_ms"] = sum.medianMs;
    state.counters["p90_cpu_ms"] = sum.p90Ms;
    state.counters["median_wall_ms"] = sum.medianWallMs;
}

// Reads at range(0) KiB past every checkpoint, in shuffled order.
void BM_SeekCostByDistance(benchmark::State& state) {
    IndexedStreams& s = indexedStreams();
    // range(0) is in KiB.
    const std::int64_t distance = state.range(0) * 1024;
    std::vector<std::int64_t> targets;
    for (std::int64_t cp : s.checkpoints)
        if (cp + distance + 4096 <= inputs().size) targets.push_back(cp + distance);
    // A fixed-seed shuffle, so the reads do not follow the file's order.
    std::shuffle(targets.begin(), targets.end(), std::mt19937(7));
    std::vector<double> cpuMs, wallMs;
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through the targets when there are fewer of them than iterations.
        Timing t = timedRead(s, targets[i++ % targets.size()], state);
        state.SetIterationTime(t.wall);
        cpuMs.push_back(t.cpu * 1000.0);
        wallMs.push_back(t.wall * 1000.0);
    }
    // This row's medians, kept for the summary's per-distance lines.
    Summary::Distance d{static_cast<int>(state.range(0)), median(cpuMs), median(wallMs)};
    state.counters["median_cpu_ms"] = d.medianMs;
    summary().byDistance.push_back(d);
}

void BM_SHA1File(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Stopwatch watch;
        // Whole-file SHA-1 of the plain file; the result is only kept observable.
        benchmark::DoNotOptimize(kavro::util::SHA1Calculator::digestOfFile(in.plainFile));
        summary().sha1 = watch.elapsed();
    }
    state.SetBytesProcessed(state.iterations() * in.size);
}

// Manual time, set by BM_GzipDc from the wall time around the child.
BENCHMARK(BM_GzipDc)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Iterations(3)->Unit(benchmark::kMillisecond);
// Args are block size and gzip flag: 1 MiB gzip, 64 KiB gzip, 1 MiB plain.
BENCHMARK(BM_SequentialRead)
    ->Args({1048576, 1})
    ->Args({65536, 1})
    ->Args({1048576, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialGetline)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Iterations(3)->Unit(benchmark::kMillisecond);
// 1000 random reads make the sample the percentiles are taken from.
BENCHMARK(BM_RandomSeekRead4KiB)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Distances in KiB past a checkpoint, from 0 to 1000.
BENCHMARK(BM_SeekCostByDistance)
    ->Arg(0)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(768)
    ->Arg(1000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SHA1File)->Iterations(2)->Unit(benchmark::kMillisecond);

void printSummary() {
    const Inputs& in = inputs();
    const Summary& s = summary();
    // Rate of one Timing in decompressed MB per second; a zero time prints 0.
    auto line = [&in](const char* what, const Timing& t) {
        std::printf("  %-30s %7.1f MB/s CPU  (%7.1f MB/s wall)\n", what, t.cpu > 0 ? double(in.size) / t.cpu / 1e6 : 0.0,
                    t.wall > 0 ? double(in.size) / t.wall / 1e6 : 0.0);
    };
    // The ratio is decompressed over compressed size.
    std::printf("\nSummary: %.0f MB decompressed, %.1f MB gzip (ratio %.2f); rates in decompressed bytes\n",
                double(in.size) / 1e6, double(in.compressedSize) / 1e6, double(in.size) / double(in.compressedSize));
    line("gzip -dc > /dev/null", s.gzip);
    line("zlib inflate alone", s.zlib);
    line("stream, 1 MiB reads", s.stream);
    line("stream, 64 KiB reads", s.stream64K);
    line("stream, getline", s.getline);
    line("plain file, 1 MiB reads", s.plain);
    line("index build", s.index);
    line("SHA-1 of the plain file", s.sha1);
    // Ratios against gzip -dc set its child CPU time beside the stream's process CPU time.
    std::printf("  stream time / gzip -dc time    %.2f (CPU), %.2f (wall)\n", s.stream.cpu / s.gzip.cpu,
                s.stream.wall / s.gzip.wall);
    std::printf("  stream time / zlib alone       %.2f (CPU)\n", s.stream.cpu / s.zlib.cpu);
    // Index build against a 1 MiB sequential gzip read, both over the whole file.
    std::printf("  index build / sequential read  %.2f (CPU), %.2f (wall)\n", s.index.cpu / s.stream.cpu,
                s.index.wall / s.stream.wall);
    std::printf("  checkpoints                    %zu, %.1f KiB per MiB decompressed\n", s.checkpoints, s.kibPerMiB);
    std::printf("  random 4 KiB seek+read (CPU)   median %.2f ms, p90 %.2f ms, max %.2f ms (median wall %.2f ms)\n",
                s.medianMs, s.p90Ms, s.maxMs, s.medianWallMs);
    // One line per distance row, in the order they ran.
    for (const Summary::Distance& d : s.byDistance)
        std::printf("    %4d KiB past a checkpoint    median %.2f ms CPU (%.2f ms wall)\n", d.kib, d.medianMs,
                    d.medianWallMs);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on unrecognized flags, before any input is generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Generates the inputs before the first benchmark starts.
    inputs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after the table; slots of rows that did not run stay zero.
    printSummary();
    return 0;
}
