// kavro-bench: whole-file timings of the scan-reader adapter on large files, one mode and
// one file per call, for side-by-side tables with other readers (bench.sh).
//
//   kavro-bench [options] MODE FILE [-- COMMAND...]
//
// Modes (the timed work; spectra, peaks, check1 and check2 are what the work read):
//   baseline  nothing; the peak RSS of a child that only has the library loaded
//   open      VaskAdapter(FILE), which reads every spectrum header once; spectra = scanCount
//   headers   open, then getScanHeader of every scan; check1 = sum of RT in seconds + ms level,
//             check2 = sum of precursor m/z
//   peaks     open, then getScanPeaks of every scan; check1 = sum of m/z, check2 = sum of
//             intensity
//   random    after an untimed open, --random pairs getScanHeader + getScanPeaks at uniformly
//             random positions (std::mt19937_64 seeded with --seed); check1 = sum of m/z plus
//             the RT of each read, check2 = sum of intensity; also the median and the longest
//             time of one pair
//   limit     the m/z and intensity arrays of every spectrum of an mzML file, cut out of the
//             file as text beforehand (untimed, no XML parsing), then decoded (base64, zlib
//             where flagged) by BinaryDataEncoder: what decoding alone costs a full read
//   limit_raw the same arrays decoded the straightforward way (a byte-wise base64 loop, then
//             zlib's uncompress() into a preallocated buffer), as a yardstick for the codec
//   last      MsFileReader(FILE), spectrumCount(), then the peaks of the last spectrum:
//             what finding one spectrum costs; spectra = the count, peaks = its peak count,
//             check1 = sum of its m/z, check2 = sum of its intensity
//   spectrumat after an untimed open (MsFileReader), the time index built from every header,
//             then --random lookups of the spectrum nearest a uniformly random time, each
//             reading that spectrum's header; spectra = lookups, check1 = sum of the times
//             found; also the median and the longest lookup
//   xic1, xic1000
//             after an untimed open and time index, the ion chromatograms (10 ppm, sum) of
//             1 and of 1000 targets (uniformly random m/z in 300..1500, seeded with --seed;
//             xic1 takes the first) over every MS1 spectrum; spectra = MS1 spectra, peaks =
//             targets, check1 = sum of all intensities, check2 = sum of the times
//   image1, image1000
//             after an untimed open, the ion images (10 ppm, sum) of 1 and of 1000 targets
//             (uniformly random m/z in 100..1100, seeded with --seed) over every spectrum of
//             an imaging run; spectra = pixels with a value, peaks = targets, check1 = sum
//             of every image's values
//   ms1peaks  after the same untimed open and time index, the peaks of every MS1 spectrum
//             read in order by one thread (what one chromatogram must not exceed); check1 =
//             sum of m/z, check2 = sum of intensity
//   convert, convert_none, convert_zstd
//             FILE written as indexed mzML beside it (FILE.kavro-bench.mzML, removed after)
//             by convert::convertFile with zlib, uncompressed and zstd arrays; then, untimed,
//             the written file read back as by peaks: its spectra, peaks and sums
//   exec      runs COMMAND (after "--") as the child; its standard output must end with a
//             line "RESULT seconds spectra peaks check1 check2 [cpuSeconds]" (the Java
//             benchmark)
//
// Options:
//   --reps N            repetitions (default 3); each in a fresh child process
//   --random N          reads of the random mode (default 1000)
//   --seed S            seed of the random positions (default 12345)
//   --expect-spectra N, --expect-peaks N, --expect-check1 X, --expect-check2 X
//                       values the work must reproduce; X compared with --rel-tol
//   --rel-tol T         relative tolerance of the sums (default 1e-9)
//   --saved-index DIR   gzip files keep their saved index in DIR (gzip_index_options); the
//                       first repetition of a file without one there makes it
//   --no-read-ahead     gzip files are inflated in the calling thread only
//   --header            print the table header first
//   --tsv               also print a TSV row (prefix "TSV\t"), after a line of its column
//                       names (prefix "TSVCOLUMNS\t")
//
// The file is read once before timing (warm page cache). Times are measured inside the
// child around the work only; peak RSS is the child's ru_maxrss from wait4(). Every
// repetition must give the same counts and sums, and those must match the expected
// values; otherwise no time is reported and the status says why. Sums are printed with
// %.10g, as other tools of this kind print them, so that rows compare at a glance.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "convert/Convert.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "summary/check/FileCheck.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "util/gzip/gzip_index_options.hpp"

using kavro::msdata::BinaryDataEncoder;
using kavro::binding::ScanHeaderStruct;
using kavro::binding::VaskAdapter;

namespace {

// What one repetition reports through the pipe; plain data.
struct Result {
    int ok = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // CPU time of the child over the same span
    double medianCall = 0;  // random mode: median seconds of one header + peaks pair
    double maxCall = 0;     // random mode: longest seconds of one pair
    unsigned long long spectra = 0;
    unsigned long long peaks = 0;
    double check1 = 0;
    double check2 = 0;
    char err[400] = {0};
};

struct Options {
    int reps = 3;
    int randomReads = 1000;
    unsigned long long seed = 12345;
    long long expectSpectra = -1;
    long long expectPeaks = -1;
    bool hasCheck1 = false, hasCheck2 = false;
    double expectCheck1 = 0, expectCheck2 = 0;
    double relTol = 1e-9;
    bool header = false;
    bool tsv = false;
    std::vector<std::string> command;  // exec mode
    kavro::util::gzip_index_options gzip;  // --saved-index, --no-read-ahead
};

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and CPU time of the timed work; on a loaded machine the CPU time is the steadier.
class Span {
public:
    Span() : wall_(Clock::now()), cpu_(cpuNow()) {}
    void stop(Result& r) const {
        r.seconds = since(wall_);
        r.cpuSeconds = cpuNow() - cpu_;
    }

private:
    Clock::time_point wall_;
    double cpu_;
};

void addPeaks(const std::vector<double>& v, Result& r) {
    r.spectra += 1;
    r.peaks += v.size() / 2;
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
        r.check1 += v[k];
        r.check2 += v[k + 1];
    }
}

void modeBaseline(const std::string&, const Options&, Result&) {}

// The adapter over `file`, a gzip file read as the options say.
VaskAdapter openAdapter(const std::string& file, const Options& opt) {
    return VaskAdapter(std::make_shared<kavro::msdata::MSDataFile>(file, opt.gzip));
}

void modeOpen(const std::string& file, const Options& opt, Result& r) {
    const Span span;
    VaskAdapter a = openAdapter(file, opt);
    r.spectra = a.scanCount();
    span.stop(r);
}

void modeLast(const std::string& file, const Options& opt, Result& r) {
    const Span span;
    kavro::summary::MsFileReader reader(file, opt.gzip);
    const std::size_t n = reader.spectrumCount();
    if (n > 0) {
        std::vector<double> mz, intensity;
        reader.peaks(n - 1, mz, intensity);
        r.peaks = mz.size();
        for (std::size_t k = 0; k < mz.size(); ++k) {
            r.check1 += mz[k];
            r.check2 += intensity[k];
        }
    }
    r.spectra = n;
    span.stop(r);
}

void modeHeaders(const std::string& file, const Options& opt, Result& r) {
    const Span span;
    VaskAdapter a = openAdapter(file, opt);
    const std::size_t n = a.scanCount();
    ScanHeaderStruct h{};
    for (std::size_t i = 0; i < n; ++i) {
        a.getScanHeader(i, h);
        r.spectra += 1;
        r.check1 += h.retentionTime + h.msLevel;
        r.check2 += h.precursorMZ;
    }
    span.stop(r);
}

void modePeaks(const std::string& file, const Options& opt, Result& r) {
    const Span span;
    VaskAdapter a = openAdapter(file, opt);
    const std::size_t n = a.scanCount();
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
        a.getScanPeaks(i, v);
        addPeaks(v, r);
    }
    span.stop(r);
}

// FILE converted as `compression` says, then read back (untimed) as modePeaks reads.
void convertWith(const std::string& file, const Options& opt, Result& r, const char* compression) {
    const std::string output = file + ".kavro-bench.mzML";
    std::remove(output.c_str());
    kavro::convert::ConvertOptions options;
    options.writer.encoding = kavro::msdata::EncodingOptions::named(compression);
    const Span span;
    kavro::convert::convertFile(file, output, options);
    span.stop(r);
    try {
        VaskAdapter a = openAdapter(output, opt);
        std::vector<double> v;
        for (std::size_t i = 0; i < a.scanCount(); ++i) {
            a.getScanPeaks(i, v);
            addPeaks(v, r);
        }
    } catch (...) {
        std::remove(output.c_str());
        throw;
    }
    std::remove(output.c_str());
}

void modeConvert(const std::string& file, const Options& opt, Result& r) { convertWith(file, opt, r, "zlib"); }
void modeConvertNone(const std::string& file, const Options& opt, Result& r) { convertWith(file, opt, r, "none"); }
void modeConvertZstd(const std::string& file, const Options& opt, Result& r) { convertWith(file, opt, r, "zstd"); }

void modeRandom(const std::string& file, const Options& opt, Result& r) {
    VaskAdapter a = openAdapter(file, opt);
    const std::size_t n = a.scanCount();
    if (n == 0) return;
    std::mt19937_64 rng(opt.seed);
    std::uniform_int_distribution<std::size_t> dist(0, n - 1);
    std::vector<std::size_t> positions(static_cast<std::size_t>(opt.randomReads));
    for (auto& i : positions) i = dist(rng);
    std::vector<double> calls;
    calls.reserve(positions.size());
    ScanHeaderStruct h{};
    std::vector<double> v;
    const Span span;
    for (std::size_t i : positions) {
        const auto c0 = Clock::now();
        a.getScanHeader(i, h);
        a.getScanPeaks(i, v);
        calls.push_back(since(c0));
        addPeaks(v, r);
        r.check1 += h.retentionTime;
    }
    span.stop(r);
    std::sort(calls.begin(), calls.end());
    const std::size_t m = calls.size();
    r.medianCall = m % 2 ? calls[m / 2] : 0.5 * (calls[m / 2 - 1] + calls[m / 2]);
    r.maxCall = calls.back();
}

// ---- time lookups and ion chromatograms ----

void modeSpectrumAt(const std::string& file, const Options& opt, Result& r) {
    const kavro::summary::MsFileReader reader(file, opt.gzip);
    std::vector<double> calls;
    const Span span;
    const kavro::summary::TimeIndex& times = reader.timeIndex();
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times.entry(i).retentionTime;
        if (std::isnan(t)) continue;
        first = std::min(first, t);
        last = std::max(last, t);
    }
    if (!(first <= last)) first = last = 0;
    std::mt19937_64 rng(opt.seed);
    std::uniform_real_distribution<double> dist(first, last);
    for (int k = 0; k < opt.randomReads; ++k) {
        const double t = dist(rng);
        const auto c0 = Clock::now();
        const std::optional<std::size_t> i = times.nearest(t);
        if (i) r.check1 += reader.spectrum(*i).retentionTime;
        calls.push_back(since(c0));
        r.spectra += 1;
    }
    span.stop(r);
    std::sort(calls.begin(), calls.end());
    const std::size_t m = calls.size();
    r.medianCall = m % 2 ? calls[m / 2] : 0.5 * (calls[m / 2 - 1] + calls[m / 2]);
    r.maxCall = calls.back();
}

void modeXic(const std::string& file, const Options& opt, Result& r, std::size_t targetCount) {
    const kavro::summary::MsFileReader reader(file, opt.gzip);
    reader.timeIndex();
    std::mt19937_64 rng(opt.seed);
    std::uniform_real_distribution<double> dist(300, 1500);
    std::vector<double> targets(1000);
    for (double& t : targets) t = dist(rng);
    targets.resize(targetCount);
    const double inf = std::numeric_limits<double>::infinity();
    const Span span;
    const kavro::summary::XicResult x = reader.xic(targets, {10, kavro::summary::Tolerance::Unit::Ppm}, -inf, inf,
                                                   kavro::summary::XicMode::Sum);
    span.stop(r);
    r.spectra = x.spectra.size();
    r.peaks = targets.size();
    for (const std::vector<double>& row : x.intensities)
        for (double v : row) r.check1 += v;
    for (double t : x.times) r.check2 += t;
}

// Ion images of an imaging run over every spectrum (10 ppm, sum), the targets as xic's
// but in 100..1100; spectra = pixels with a value, peaks = targets, check1 = sum of the values.
void modeImage(const std::string& file, const Options& opt, Result& r, std::size_t targetCount) {
    const kavro::summary::MsFileReader reader(file, opt.gzip);
    reader.spectrumCount();
    std::mt19937_64 rng(opt.seed);
    std::uniform_real_distribution<double> dist(100, 1100);
    std::vector<double> targets(1000);
    for (double& t : targets) t = dist(rng);
    targets.resize(targetCount);
    const Span span;
    const kavro::summary::IonImages images =
        reader.ionImage(targets, {10, kavro::summary::Tolerance::Unit::Ppm}, kavro::summary::XicMode::Sum);
    span.stop(r);
    r.peaks = targets.size();
    for (double v : images.images.empty() ? std::vector<double>() : images.images[0]) r.spectra += !std::isnan(v);
    for (const std::vector<double>& image : images.images)
        for (double v : image)
            if (!std::isnan(v)) r.check1 += v;
}

void modeImage1(const std::string& file, const Options& opt, Result& r) { modeImage(file, opt, r, 1); }
void modeImage1000(const std::string& file, const Options& opt, Result& r) { modeImage(file, opt, r, 1000); }

void modeXic1(const std::string& file, const Options& opt, Result& r) { modeXic(file, opt, r, 1); }
void modeXic1000(const std::string& file, const Options& opt, Result& r) { modeXic(file, opt, r, 1000); }

void modeMs1Peaks(const std::string& file, const Options& opt, Result& r) {
    const kavro::summary::MsFileReader reader(file, opt.gzip);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::size_t> ms1 = reader.timeIndex().between(-inf, inf, 1);
    const Span span;
    for (std::size_t i : ms1) {
        const kavro::summary::PeakView v = reader.peakView(i);
        r.spectra += 1;
        if (!v.mz) continue;
        r.peaks += v.mz->size();
        for (double m : *v.mz) r.check1 += m;
        for (double x : *v.intensity) r.check2 += x;
    }
    span.stop(r);
}

// ---- the decoding limit ----

// One binary array of a spectrum, cut out of an mzML file.
struct ArrayText {
    std::size_t begin = 0, length = 0;  // in ArraySet::text
    std::size_t values = 0;             // the spectrum's defaultArrayLength
    bool mz = false;                    // m/z array, else intensity array
    BinaryDataEncoder::Config config;
};

struct ArraySet {
    std::string text;  // every array's base64 text, back to back
    std::vector<ArrayText> arrays;
    unsigned long long spectra = 0;
};

std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Position of `what` inside [from, to) of text, or npos; never looks past `to`.
std::size_t findIn(const std::string& text, const char* what, std::size_t from, std::size_t to) {
    const std::string_view range = std::string_view(text).substr(from, to - from);
    const std::size_t at = range.find(what);
    return at == std::string_view::npos ? std::string::npos : from + at;
}

bool contains(const std::string& text, std::size_t from, std::size_t to, const char* what) {
    return findIn(text, what, from, to) != std::string::npos;
}

// Attribute value of name="..." inside [from, to) of text, or "" when absent.
std::string attribute(const std::string& text, std::size_t from, std::size_t to, const char* name) {
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t at = findIn(text, key.c_str(), from, to);
    if (at == std::string::npos) return std::string();
    const std::size_t v = at + key.size();
    const std::size_t end = findIn(text, "\"", v, to);
    return end == std::string::npos ? std::string() : text.substr(v, end - v);
}

// Collects the m/z and intensity arrays of every spectrum (chromatograms excluded), with
// precision and compression taken from each array's terms. Not a parser: it relies on
// the element layout every mzML writer uses, which suffices for benchmark files.
ArraySet extractArrays(const std::string& file) {
    const std::string doc = readFile(file);
    ArraySet set;
    const std::size_t listEnd = std::min(doc.find("</spectrumList>"), doc.find("<chromatogramList"));
    if (listEnd == std::string::npos) throw std::runtime_error("no spectrumList in " + file);
    std::size_t pos = 0;
    while (true) {
        const std::size_t spectrum = doc.find("<spectrum ", pos);
        if (spectrum == std::string::npos || spectrum >= listEnd) break;
        const std::size_t spectrumEnd = doc.find("</spectrum>", spectrum);
        if (spectrumEnd == std::string::npos) throw std::runtime_error("unterminated spectrum");
        ++set.spectra;
        const std::size_t tagEnd = findIn(doc, ">", spectrum, spectrumEnd);
        const std::size_t values = std::strtoull(attribute(doc, spectrum, tagEnd, "defaultArrayLength").c_str(), nullptr, 10);
        std::size_t a = spectrum;
        while (true) {
            a = findIn(doc, "<binaryDataArray ", a, spectrumEnd);
            if (a == std::string::npos) break;
            const std::size_t aEnd = findIn(doc, "</binaryDataArray>", a, spectrumEnd);
            if (aEnd == std::string::npos) throw std::runtime_error("unterminated binaryDataArray");
            ArrayText t;
            t.values = values;
            const bool isMz = contains(doc, a, aEnd, "\"MS:1000514\"");
            const bool isIntensity = contains(doc, a, aEnd, "\"MS:1000515\"");
            const std::size_t b = findIn(doc, "<binary>", a, aEnd);
            const std::size_t bEnd = findIn(doc, "</binary>", a, aEnd);
            if ((isMz || isIntensity) && b != std::string::npos && bEnd != std::string::npos) {
                t.mz = isMz;
                t.config.precision = contains(doc, a, aEnd, "\"MS:1000521\"") ? BinaryDataEncoder::Precision_32
                                                                              : BinaryDataEncoder::Precision_64;
                t.config.compression = contains(doc, a, aEnd, "\"MS:1000574\"") ? BinaryDataEncoder::Compression_Zlib
                                                                                : BinaryDataEncoder::Compression_None;
                t.begin = set.text.size();
                t.length = bEnd - (b + 8);
                set.text.append(doc, b + 8, t.length);
                set.arrays.push_back(t);
            }
            a = aEnd;
        }
        pos = spectrumEnd;
    }
    return set;
}

void addArray(const ArrayText& t, const double* values, std::size_t n, Result& r) {
    if (t.mz) {
        r.peaks += n;
        for (std::size_t k = 0; k < n; ++k) r.check1 += values[k];
    } else {
        for (std::size_t k = 0; k < n; ++k) r.check2 += values[k];
    }
}

void modeLimit(const std::string& file, const Options&, Result& r) {
    const ArraySet set = extractArrays(file);
    std::vector<BinaryDataEncoder> encoders;  // one per array, configured before timing
    encoders.reserve(set.arrays.size());
    for (const ArrayText& t : set.arrays) encoders.emplace_back(t.config);
    std::vector<double> values;
    const Span span;
    for (std::size_t i = 0; i < set.arrays.size(); ++i) {
        const ArrayText& t = set.arrays[i];
        if (t.length == 0) values.clear();  // an empty text leaves the vector as it was
        // Bounded by the declared length, as the readers bound it.
        encoders[i].decode(set.text.data() + t.begin, t.length, values, t.values);
        addArray(t, values.data(), values.size(), r);
    }
    span.stop(r);
    r.spectra = set.spectra;
}

// Base64 of exactly the standard alphabet, four characters to three bytes; stops at "=".
std::size_t base64Decode(const char* in, std::size_t length, unsigned char* out) {
    static const auto table = [] {
        std::vector<int> t(256, -1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    std::size_t n = 0;
    std::uint32_t bits = 0;
    int have = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int v = table[static_cast<unsigned char>(in[i])];
        if (v < 0) {
            if (in[i] == '=') break;
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            out[n++] = static_cast<unsigned char>(bits >> 16);
            out[n++] = static_cast<unsigned char>(bits >> 8);
            out[n++] = static_cast<unsigned char>(bits);
            have = 0;
            bits = 0;
        }
    }
    if (have == 3) {
        out[n++] = static_cast<unsigned char>(bits >> 10);
        out[n++] = static_cast<unsigned char>(bits >> 2);
    } else if (have == 2) {
        out[n++] = static_cast<unsigned char>(bits >> 4);
    }
    return n;
}

// The whole-file check (summary::checkFile): one pass, every array decoded. Counts the
// spectra checked; a file with errors fails the run.
void modeCheck(const std::string& file, const Options&, Result& r) {
    const Span span;
    const kavro::summary::CheckReport report = kavro::summary::checkFile(file);
    span.stop(r);
    r.spectra = static_cast<unsigned long long>(report.count("spectra"));
    if (report.hasErrors())
        std::snprintf(r.err, sizeof r.err, "check found errors: %s", report.problems.front().message.c_str());
}

void modeLimitRaw(const std::string& file, const Options&, Result& r) {
    const ArraySet set = extractArrays(file);
    std::size_t maxText = 0, maxValues = 0;
    for (const ArrayText& t : set.arrays) {
        maxText = std::max(maxText, t.length);
        maxValues = std::max(maxValues, t.values);
    }
    if (maxValues > (std::size_t(1) << 30)) throw std::runtime_error("defaultArrayLength too large");
    std::vector<unsigned char> bytes(maxText / 4 * 3 + 3);
    std::vector<unsigned char> raw(8 * maxValues + 8);
    std::vector<double> values(maxValues);
    const Span span;
    for (const ArrayText& t : set.arrays) {
        std::size_t n = base64Decode(set.text.data() + t.begin, t.length, bytes.data());
        const unsigned char* data = bytes.data();
        if (t.config.compression == BinaryDataEncoder::Compression_Zlib) {
            uLongf size = static_cast<uLongf>(raw.size());
            if (uncompress(raw.data(), &size, bytes.data(), static_cast<uLong>(n)) != Z_OK)
                throw std::runtime_error("uncompress failed");
            n = size;
            data = raw.data();
        }
        std::size_t count;
        if (t.config.precision == BinaryDataEncoder::Precision_32) {
            count = std::min(n / 4, values.size());
            for (std::size_t k = 0; k < count; ++k) {
                float f;
                std::memcpy(&f, data + 4 * k, 4);
                values[k] = f;
            }
        } else {
            count = std::min(n / 8, values.size());
            std::memcpy(values.data(), data, 8 * count);
        }
        addArray(t, values.data(), count, r);
    }
    span.stop(r);
    r.spectra = set.spectra;
}

// ---- running repetitions ----

using Work = std::function<void(const std::string&, const Options&, Result&)>;

void fail(Result& r, const char* what) { std::snprintf(r.err, sizeof(r.err), "%s", what); }

// Parses the last "RESULT seconds spectra peaks check1 check2 [cpuSeconds]" line of a command's output.
void parseResult(const std::string& out, Result& r) {
    const std::size_t at = out.rfind("RESULT ");
    if (at == std::string::npos) return fail(r, "the command printed no RESULT line");
    std::istringstream in(out.substr(at + 7));
    std::string seconds, check1, check2;
    if (!(in >> seconds >> r.spectra >> r.peaks >> check1 >> check2)) return fail(r, "malformed RESULT line");
    r.seconds = std::strtod(seconds.c_str(), nullptr);
    r.check1 = std::strtod(check1.c_str(), nullptr);
    r.check2 = std::strtod(check2.c_str(), nullptr);
    std::string cpu;
    r.cpuSeconds = in >> cpu ? std::strtod(cpu.c_str(), nullptr) : 0;
    r.ok = 1;
}

// One repetition in a fresh child; maxRssKiB from wait4().
Result runChild(const Work& work, const std::string& file, const Options& opt, long& maxRssKiB) {
    int fd[2];
    if (pipe(fd) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    const bool exec = !work;
    if (pid == 0) {
        close(fd[0]);
        if (exec) {
            dup2(fd[1], STDOUT_FILENO);
            close(fd[1]);
            std::vector<char*> argv;
            for (const std::string& a : opt.command) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            std::perror("execvp");
            _exit(127);
        }
        Result r;
        try {
            work(file, opt, r);
            r.ok = r.err[0] == 0;
        } catch (const std::exception& e) {
            fail(r, e.what());
        } catch (...) {
            fail(r, "unknown exception");
        }
        const ssize_t w = write(fd[1], &r, sizeof(r));
        (void)w;
        close(fd[1]);
        _exit(0);
    }
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd[0]);
    int status = 0;
    struct rusage ru;
    std::memset(&ru, 0, sizeof(ru));
    wait4(pid, &status, 0, &ru);
    maxRssKiB = ru.ru_maxrss;
    Result r;
    if (exec) {
        parseResult(out, r);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            r.ok = 0;
            std::snprintf(r.err, sizeof(r.err), "command failed (status %d)", status);
        }
    } else if (out.size() == sizeof(r)) {
        std::memcpy(&r, out.data(), sizeof(r));
    } else {
        std::snprintf(r.err, sizeof(r.err), "child died (status %d)", status);
    }
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

bool near(double got, double want, double tol) {
    if (got == want) return true;
    return std::fabs(got - want) <= tol * std::max(std::fabs(got), std::fabs(want));
}

// Why the results are not to be trusted, or "" when they are.
std::string verdict(const std::vector<Result>& res, const Options& opt) {
    for (const Result& r : res)
        if (!r.ok) return std::string("ERROR: ") + r.err;
    const Result& r0 = res.front();
    for (const Result& r : res)
        if (r.spectra != r0.spectra || r.peaks != r0.peaks || r.check1 != r0.check1 || r.check2 != r0.check2)
            return "MISMATCH: repetitions read different data";
    char buf[200];
    if (opt.expectSpectra >= 0 && r0.spectra != static_cast<unsigned long long>(opt.expectSpectra)) {
        std::snprintf(buf, sizeof(buf), "MISMATCH: %llu spectra, expected %lld", r0.spectra, opt.expectSpectra);
        return buf;
    }
    if (opt.expectPeaks >= 0 && r0.peaks != static_cast<unsigned long long>(opt.expectPeaks)) {
        std::snprintf(buf, sizeof(buf), "MISMATCH: %llu peaks, expected %lld", r0.peaks, opt.expectPeaks);
        return buf;
    }
    if (opt.hasCheck1 && !near(r0.check1, opt.expectCheck1, opt.relTol)) {
        std::snprintf(buf, sizeof(buf), "MISMATCH: check1 %.17g, expected %.17g", r0.check1, opt.expectCheck1);
        return buf;
    }
    if (opt.hasCheck2 && !near(r0.check2, opt.expectCheck2, opt.relTol)) {
        std::snprintf(buf, sizeof(buf), "MISMATCH: check2 %.17g, expected %.17g", r0.check2, opt.expectCheck2);
        return buf;
    }
    return std::string();
}

std::string baseName(const std::string& p) {
    const std::size_t k = p.find_last_of('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}

double fileMiB(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1024.0 * 1024.0) : 0.0;
}

void warm(const std::string& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return;
    std::vector<char> buf(1 << 20);
    while (std::fread(buf.data(), 1, buf.size(), f) > 0) {
    }
    std::fclose(f);
}

int usage() {
    std::fprintf(stderr,
                 "usage: kavro-bench [--reps N] [--random N] [--seed S] [--expect-spectra N] [--expect-peaks N]\n"
                 "                   [--expect-check1 X] [--expect-check2 X] [--rel-tol T] [--saved-index DIR]\n"
                 "                   [--no-read-ahead] [--header] [--tsv]\n"
                 "                   MODE FILE [-- COMMAND...]\n"
                 "modes: baseline open last headers peaks random limit limit_raw spectrumat xic1 xic1000 image1 image1000 ms1peaks\n"
                 "       check convert convert_none convert_zstd exec\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) std::exit(usage());
            return argv[++i];
        };
        if (a == "--") {
            for (++i; i < argc; ++i) opt.command.push_back(argv[i]);
        } else if (a == "--reps") {
            opt.reps = std::max(1, std::atoi(next()));
        } else if (a == "--random") {
            opt.randomReads = std::max(1, std::atoi(next()));
        } else if (a == "--seed") {
            opt.seed = std::strtoull(next(), nullptr, 10);
        } else if (a == "--expect-spectra") {
            opt.expectSpectra = std::atoll(next());
        } else if (a == "--expect-peaks") {
            opt.expectPeaks = std::atoll(next());
        } else if (a == "--expect-check1") {
            opt.hasCheck1 = true;
            opt.expectCheck1 = std::strtod(next(), nullptr);
        } else if (a == "--expect-check2") {
            opt.hasCheck2 = true;
            opt.expectCheck2 = std::strtod(next(), nullptr);
        } else if (a == "--rel-tol") {
            opt.relTol = std::strtod(next(), nullptr);
        } else if (a == "--saved-index") {
            opt.gzip.savedIndexDir = next();
        } else if (a == "--no-read-ahead") {
            opt.gzip.readAhead = false;
        } else if (a == "--header") {
            opt.header = true;
        } else if (a == "--tsv") {
            opt.tsv = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return usage();
    const std::string mode = positional[0];
    const std::string file = positional[1];

    Work work;
    if (mode == "baseline") work = modeBaseline;
    else if (mode == "open") work = modeOpen;
    else if (mode == "headers") work = modeHeaders;
    else if (mode == "last") work = modeLast;
    else if (mode == "peaks") work = modePeaks;
    else if (mode == "random") work = modeRandom;
    else if (mode == "limit") work = modeLimit;
    else if (mode == "limit_raw") work = modeLimitRaw;
    else if (mode == "spectrumat") work = modeSpectrumAt;
    else if (mode == "xic1") work = modeXic1;
    else if (mode == "xic1000") work = modeXic1000;
    else if (mode == "ms1peaks") work = modeMs1Peaks;
    else if (mode == "image1") work = modeImage1;
    else if (mode == "image1000") work = modeImage1000;
    else if (mode == "check") work = modeCheck;
    else if (mode == "convert") work = modeConvert;
    else if (mode == "convert_none") work = modeConvertNone;
    else if (mode == "convert_zstd") work = modeConvertZstd;
    else if (mode == "exec") {
        if (opt.command.empty()) return usage();
    } else {
        return usage();
    }

    if (mode != "baseline") warm(file);
    const int reps = mode == "baseline" ? 1 : opt.reps;
    std::vector<Result> res;
    std::vector<double> secs, cpus, calls, longest;
    long maxRss = 0;
    for (int k = 0; k < reps; ++k) {
        long rss = 0;
        res.push_back(runChild(work, file, opt, rss));
        const Result& r = res.back();
        maxRss = std::max(maxRss, rss);
        secs.push_back(r.seconds);
        cpus.push_back(r.cpuSeconds);
        calls.push_back(r.medianCall);
        longest.push_back(r.maxCall);
        std::fprintf(stderr, "kavro-bench %-9s %-28s rep %d: %.3f s, rss %.1f MiB%s%s\n", mode.c_str(),
                     baseName(file).c_str(), k + 1, r.seconds, rss / 1024.0, r.ok ? "" : "  ERROR: ",
                     r.ok ? "" : r.err);
    }

    const std::string bad = verdict(res, opt);
    const Result& r0 = res.front();
    char minText[32] = "-", medText[32] = "-", cpuText[32] = "-", callText[32] = "-", longText[32] = "-";
    if (bad.empty()) {
        std::snprintf(minText, sizeof(minText), "%.3f", *std::min_element(secs.begin(), secs.end()));
        std::snprintf(cpuText, sizeof(cpuText), "%.3f", *std::min_element(cpus.begin(), cpus.end()));
        std::snprintf(medText, sizeof(medText), "%.3f", median(secs));
        if (mode == "random" || mode == "spectrumat") {
            std::snprintf(callText, sizeof(callText), "%.3f", 1000 * median(calls));
            std::snprintf(longText, sizeof(longText), "%.3f", 1000 * *std::max_element(longest.begin(), longest.end()));
        }
    }
    std::string status = bad.empty() ? "ok" : bad;
    for (char& c : status)
        if (c == '|' || c == '\n' || c == '\t') c = ' ';
    if (opt.header) {
        std::printf("| mode | file | MiB | reps | min s | median s | min CPU s | peak RSS MiB | spectra | peaks | check1 "
                    "| check2 | median ms/read | max ms/read | status |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    }
    const std::string fileName = mode == "baseline" ? std::string("-") : baseName(file);
    std::printf("| %s | %s | %.1f | %d | %s | %s | %s | %.1f | %llu | %llu | %.10g | %.10g | %s | %s | %s |\n",
                mode.c_str(), fileName.c_str(), mode == "baseline" ? 0.0 : fileMiB(file), reps, minText, medText,
                cpuText, maxRss / 1024.0,
                r0.spectra, r0.peaks, r0.check1, r0.check2, callText, longText, status.c_str());
    if (opt.tsv) {
        // Readers of the row take its fields by these names, so columns may be added anywhere.
        std::printf("TSVCOLUMNS\tmode\tfile\treps\tmin\tmedian\tcpu\trss\tspectra\tpeaks\tcheck1\tcheck2\t"
                    "ms_per_read\tmax_ms_per_read\tstatus\n");
        std::printf("TSV\t%s\t%s\t%d\t%s\t%s\t%s\t%.1f\t%llu\t%llu\t%.10g\t%.10g\t%s\t%s\t%s\n", mode.c_str(),
                    file.c_str(), reps, minText, medText, cpuText, maxRss / 1024.0, r0.spectra, r0.peaks, r0.check1,
                    r0.check2, callText, longText, status.c_str());
    }
    return bad.empty() ? 0 : 1;
}
