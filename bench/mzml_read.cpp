// The scan-reader adapter over a generated indexed mzML file of 20,000 spectra (one MS1
// of 3000 peaks to nine MS2 of 800, 64-bit m/z and 32-bit intensity arrays, both zlib),
// plain and gzip: opening (which reads every spectrum header once), every peak list,
// 1000 random header and peak reads, and the memory taken while reading every spectrum.
// The file is generated once per run in the temporary directory and checked through the
// adapter (spectrum count, sums of m/z and intensity) before anything is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "bench/BenchSupport.hpp"
#include "binding/VaskAdapter.hpp"
#include "tests/support/AdapterSummary.hpp"

using namespace kavro::binding;

namespace {

// Every tenth spectrum is MS1, so 2000 MS1 and 18000 MS2; the literal count in the spectrumList
// header must match this.
const std::size_t kSpectra = 20000;
const std::size_t kMs1Peaks = 3000;
const std::size_t kMs2Peaks = 800;
// Index pairs timed per iteration of the random-access benchmark; with 1000, the median is entry
// 500 and the 90th percentile entry 900 of the sorted times.
const std::size_t kRandomReads = 1000;

// Compresses the raw array with zlib, then base64-encodes it; encodedLength is the base64 text
// length and arrayLength the element count, so an 800-peak MS2 passes 6400 m/z bytes and 3200
// intensity bytes with length 800.
std::string binaryDataArray(const std::string& bytes, const char* arrayTerm, const char* precisionTerm,
                            std::size_t length) {
    const std::string text = kavro::bench::base64(kavro::bench::zlibCompress(bytes));
    return std::string("<binaryDataArray encodedLength=\"") + std::to_string(text.size()) + "\" arrayLength=\"" +
           std::to_string(length) + "\">\n" + arrayTerm + precisionTerm +
           "<cvParam cvRef=\"MS\" accession=\"MS:1000574\" name=\"zlib compression\" value=\"\"/>\n<binary>" + text +
           "</binary>\n</binaryDataArray>\n";
}

// Used for the spectrum id, the precursor spectrumRef and the index idRef, so all three stay
// identical.
std::string nativeId(std::size_t scan) { return "controllerType=0 controllerNumber=1 scan=" + std::to_string(scan); }

// Writes the document to both outputs while counting its bytes, so that the trailing
// index holds the true offsets.
class Writer {
public:
    // The plain stream is opened binary so no newline translation shifts the offsets; the gzip
    // mode asks for level 6. Either open failing throws before any write.
    Writer(const std::string& plainPath, const std::string& gzipPath) : plain_(plainPath, std::ios::binary) {
        gz_ = gzopen(gzipPath.c_str(), "wb6");
        if (!plain_ || !gz_) throw std::runtime_error("cannot write the benchmark files");
    }
    // Closes the gzip file when close() was not reached, for example after a throw from write.
    ~Writer() {
        if (gz_) gzclose(gz_);
    }
    // The plain write is not checked here; its errors show in the stream state tested by close. A
    // short gzwrite throws at once.
    void write(const std::string& text) {
        plain_.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (gzwrite(gz_, text.data(), static_cast<unsigned>(text.size())) != static_cast<int>(text.size()))
            throw std::runtime_error("gzwrite failed");
        // Counts uncompressed bytes, so the offsets are positions in the decompressed text, the
        // same for both files.
        offset_ += text.size();
    }
    std::uint64_t offset() const { return offset_; }
    // gz_ is cleared after gzclose so the destructor does not close it a second time; the plain
    // stream is tested after closing because a failed flush sets its failbit.
    void close() {
        plain_.close();
        if (gzclose(gz_) != Z_OK) throw std::runtime_error("gzclose failed");
        gz_ = nullptr;
        if (!plain_) throw std::runtime_error("write failed");
    }

private:
    std::ofstream plain_;
    gzFile gz_ = nullptr;
    std::uint64_t offset_ = 0;
};

// Generated once per process, checked through the adapter, and deleted when destroyed at program
// exit.
struct BenchFiles {
    std::filesystem::path plain;
    std::filesystem::path gzip;
    std::uintmax_t plainBytes = 0;
    std::uintmax_t gzipBytes = 0;
    std::size_t peaks = 0;
    double mzSum = 0;
    double intensitySum = 0;

    BenchFiles() {
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        // The process id in the name keeps concurrent runs from sharing files.
        const std::string stem = "kavro-bench-mzml-" + std::to_string(::getpid());
        plain = dir / (stem + ".mzML");
        gzip = dir / (stem + ".mzML.gz");
        generate();
        // Sizes are taken after generate has closed both files, so all buffered data is counted.
        plainBytes = std::filesystem::file_size(plain);
        gzipBytes = std::filesystem::file_size(gzip);
        // Either check throwing makes the first benchFiles() call throw, before any benchmark
        // times anything.
        check(plain.string());
        check(gzip.string());
    }
    ~BenchFiles() {
        // The error_code overloads keep a missing file from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove(plain, ec);
        std::filesystem::remove(gzip, ec);
    }

private:
    void generate() {
        // Fixed seed: every draw comes from next in one fixed order, so the sums checked later
        // follow from this sequence.
        kavro::bench::Lcg31 next(20240611);
        Writer out(plain.string(), gzip.string());
        out.write(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd\">\n"
            "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd\" "
            "id=\"bench\" version=\"1.1.0\">\n"
            "<cvList count=\"2\">\n"
            "<cv id=\"MS\" fullName=\"Proteomics Standards Initiative Mass Spectrometry Ontology\" version=\"4.1.0\" "
            "URI=\"https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo\"/>\n"
            "<cv id=\"UO\" fullName=\"Unit Ontology\" version=\"09:04:2014\" "
            "URI=\"https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo\"/>\n"
            "</cvList>\n"
            "<fileDescription>\n<fileContent>\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000579\" name=\"MS1 spectrum\" value=\"\"/>\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\" value=\"\"/>\n"
            "</fileContent>\n<sourceFileList count=\"1\">\n"
            "<sourceFile id=\"RAW1\" name=\"bench.raw\" location=\"file:///data\">\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000768\" name=\"Thermo nativeID format\" value=\"\"/>\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000563\" name=\"Thermo RAW format\" value=\"\"/>\n"
            "</sourceFile>\n</sourceFileList>\n</fileDescription>\n"
            "<softwareList count=\"1\">\n<software id=\"acquisition\" version=\"1.0\">\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000532\" name=\"Xcalibur\" value=\"\"/>\n</software>\n"
            "</softwareList>\n"
            "<instrumentConfigurationList count=\"1\">\n<instrumentConfiguration id=\"IC1\">\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1001742\" name=\"LTQ Orbitrap Velos\" value=\"\"/>\n"
            "<componentList count=\"3\">\n"
            "<source order=\"1\"><cvParam cvRef=\"MS\" accession=\"MS:1000073\" name=\"electrospray ionization\" "
            "value=\"\"/></source>\n"
            "<analyzer order=\"2\"><cvParam cvRef=\"MS\" accession=\"MS:1000484\" name=\"orbitrap\" value=\"\"/>"
            "</analyzer>\n"
            "<detector order=\"3\"><cvParam cvRef=\"MS\" accession=\"MS:1000624\" name=\"inductive detector\" "
            "value=\"\"/></detector>\n"
            "</componentList>\n<softwareRef ref=\"acquisition\"/>\n</instrumentConfiguration>\n"
            "</instrumentConfigurationList>\n"
            "<dataProcessingList count=\"1\">\n<dataProcessing id=\"conversion\">\n"
            "<processingMethod order=\"0\" softwareRef=\"acquisition\">\n"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000544\" name=\"Conversion to mzML\" value=\"\"/>\n"
            "</processingMethod>\n</dataProcessing>\n</dataProcessingList>\n"
            "<run id=\"bench\" defaultInstrumentConfigurationRef=\"IC1\" defaultSourceFileRef=\"RAW1\" "
            "startTimeStamp=\"2024-06-11T10:00:00Z\">\n"
            "<spectrumList count=\"20000\" defaultDataProcessingRef=\"conversion\">\n");

        // Start offset of each spectrum element, by index, for the trailing index.
        std::vector<std::uint64_t> offsets;
        offsets.reserve(kSpectra);
        // Scan number of the latest MS1; spectrum 0 is MS1 and overwrites it before any MS2 reads
        // it.
        std::size_t lastMs1 = 1;
        for (std::size_t i = 0; i < kSpectra; ++i) {
            // i = 0, 10, 20 … are MS1, scans 1, 11, 21 …; scan numbers run one above the index.
            const bool ms1 = i % 10 == 0;
            const std::size_t scan = i + 1;
            const std::size_t n = ms1 ? kMs1Peaks : kMs2Peaks;
            std::string mzBytes, intensityBytes;
            mzBytes.reserve(8 * n);
            intensityBytes.reserve(4 * n);
            double mz = ms1 ? 350.0 : 100.0;
            double tic = 0, basePeakMz = 0, basePeakIntensity = 0;
            for (std::size_t k = 0; k < n; ++k) {
                // Strictly positive steps of at most 0.55 (MS1) or 1.9 (MS2), so m/z strictly
                // rises, up to 350 + 3000 × 0.55 = 2000 for MS1 and 100 + 800 × 1.9 = 1620 for
                // MS2.
                mz += static_cast<double>(1 + next() % 100000) / 100000.0 * (ms1 ? 0.55 : 1.9);
                // The integer is below 10,000,000, fewer than 2^24, so it is exact in a float and
                // dividing by 16 keeps it exact; the largest is 624,999.9375.
                const float intensity = static_cast<float>(next() % 10000000) / 16.0f;
                char b[8];
                // Raw bytes in host byte order, 8 per m/z and 4 per intensity.
                std::memcpy(b, &mz, 8);
                mzBytes.append(b, 8);
                std::memcpy(b, &intensity, 4);
                intensityBytes.append(b, 4);
                // Running totals over the whole file, compared by check with exact equality
                // against the adapter's sums.
                mzSum += mz;
                intensitySum += intensity;
                tic += intensity;
                // Strict > keeps the first peak of the highest intensity as base peak.
                if (intensity > basePeakIntensity) {
                    basePeakIntensity = intensity;
                    basePeakMz = mz;
                }
            }
            peaks += n;

            std::ostringstream s;
            // 15 significant digits for header values such as base peak m/z, total ion current and
            // precursor m/z.
            s.precision(15);
            s << "<spectrum index=\"" << i << "\" id=\"" << nativeId(scan) << "\" defaultArrayLength=\"" << n
              << "\">\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" << (ms1 ? 1 : 2) << "\"/>\n"
              << (ms1 ? "<cvParam cvRef=\"MS\" accession=\"MS:1000579\" name=\"MS1 spectrum\" value=\"\"/>\n"
                      : "<cvParam cvRef=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\" value=\"\"/>\n")
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000130\" name=\"positive scan\" value=\"\"/>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000127\" name=\"centroid spectrum\" value=\"\"/>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000504\" name=\"base peak m/z\" value=\"" << basePeakMz
              << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000505\" name=\"base peak intensity\" value=\""
              << basePeakIntensity << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of counts\"/>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" value=\"" << tic << "\"/>\n"
              << "<scanList count=\"1\">\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000795\" name=\"no combination\" value=\"\"/>\n"
              << "<scan instrumentConfigurationRef=\"IC1\">\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\""
              << static_cast<double>(i) * 0.15
              << "\" unitCvRef=\"UO\" unitAccession=\"UO:0000010\" unitName=\"second\"/>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000927\" name=\"ion injection time\" value=\"" << 1 + next() % 50
              << "\" unitCvRef=\"UO\" unitAccession=\"UO:0000028\" unitName=\"millisecond\"/>\n"
              << "<scanWindowList count=\"1\">\n<scanWindow>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000501\" name=\"scan window lower limit\" value=\""
              << (ms1 ? 350 : 100) << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
              << "<cvParam cvRef=\"MS\" accession=\"MS:1000500\" name=\"scan window upper limit\" value=\""
              << (ms1 ? 2000 : 1600) << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
              << "</scanWindow>\n</scanWindowList>\n</scan>\n</scanList>\n";
            // Example: i = 11 is scan 12, an MS2 whose precursor is scan 11 from i = 10; check
            // reads exactly this spectrum.
            if (ms1) {
                lastMs1 = scan;
            } else {
                // Precursor m/z in 400.000–1399.999; charge is then drawn as 2–4.
                const double precursorMz = 400.0 + static_cast<double>(next() % 1000000) / 1000.0;
                s << "<precursorList count=\"1\">\n<precursor spectrumRef=\"" << nativeId(lastMs1) << "\">\n"
                  << "<isolationWindow>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000827\" name=\"isolation window target m/z\" value=\""
                  << precursorMz << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000828\" name=\"isolation window lower offset\" "
                     "value=\"1\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000829\" name=\"isolation window upper offset\" "
                     "value=\"1\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                  << "</isolationWindow>\n<selectedIonList count=\"1\">\n<selectedIon>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000744\" name=\"selected ion m/z\" value=\"" << precursorMz
                  << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000041\" name=\"charge state\" value=\"" << 2 + next() % 3
                  << "\"/>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000042\" name=\"peak intensity\" value=\""
                  << next() % 1000000 << "\" unitCvRef=\"MS\" unitAccession=\"MS:1000131\" "
                     "unitName=\"number of counts\"/>\n"
                  << "</selectedIon>\n</selectedIonList>\n<activation>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000133\" name=\"collision-induced dissociation\" "
                     "value=\"\"/>\n"
                  << "<cvParam cvRef=\"MS\" accession=\"MS:1000045\" name=\"collision energy\" value=\"35\" "
                     "unitCvRef=\"UO\" unitAccession=\"UO:0000266\" unitName=\"electronvolt\"/>\n"
                  << "</activation>\n</precursor>\n</precursorList>\n";
            }
            // m/z as 64-bit and intensity as 32-bit floats, matching the byte widths built above.
            s << "<binaryDataArrayList count=\"2\">\n"
              << binaryDataArray(mzBytes,
                                 "<cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\" value=\"\" "
                                 "unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n",
                                 "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" value=\"\"/>\n",
                                 n)
              << binaryDataArray(intensityBytes,
                                 "<cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" value=\"\" "
                                 "unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of counts\"/>\n",
                                 "<cvParam cvRef=\"MS\" accession=\"MS:1000521\" name=\"32-bit float\" value=\"\"/>\n",
                                 n)
              << "</binaryDataArrayList>\n</spectrum>\n";
            // Recorded before writing, so each offset points at the '<' of its spectrum element.
            offsets.push_back(out.offset());
            out.write(s.str());
        }
        out.write("</spectrumList>\n</run>\n</mzML>\n");
        // Offset where the indexList element begins, stored in indexListOffset at the end of the
        // file.
        const std::uint64_t indexListOffset = out.offset();
        std::string index = "<indexList count=\"1\">\n<index name=\"spectrum\">\n";
        // One offset per spectrum, keyed by the same native id as the spectrum element.
        for (std::size_t i = 0; i < kSpectra; ++i)
            index += "<offset idRef=\"" + nativeId(i + 1) + "\">" + std::to_string(offsets[i]) + "</offset>\n";
        index += "</index>\n</indexList>\n<indexListOffset>" + std::to_string(indexListOffset) +
                 "</indexListOffset>\n<fileChecksum>0</fileChecksum>\n</indexedmzML>\n";
        out.write(index);
        // Both files are closed and flushed before they are sized and read back.
        out.close();
    }

    // Checks the count, the exact peak and sum totals, and the header at index 11 (scan 12), whose
    // precursor scan is 11; the adapter's index is zero-based.
    void check(const std::string& path) const {
        VaskAdapter a(path);
        if (a.scanCount() != kSpectra) throw std::runtime_error("generated file: wrong scan count");
        const kavro::testsupport::PeakTotals read = kavro::testsupport::peakTotals(a);
        if (read.peaks != peaks || read.mzSum != mzSum || read.intensitySum != intensitySum)
            throw std::runtime_error("generated file: peaks read differ from peaks written");
        ScanHeaderStruct h{};
        a.getScanHeader(11, h);
        if (h.msLevel != 2 || h.precursorScanNum != 11 || h.acquisitionNum != 12)
            throw std::runtime_error("generated file: wrong header of spectrum 11");
    }
};

// Function-local static: generated and checked on the first call, removed at exit.
const BenchFiles& benchFiles() {
    static const BenchFiles files;
    return files;
}

// Argument 0 selects the plain file, 1 the gzip file.
std::string pathOf(const benchmark::State& state) {
    return state.range(0) ? benchFiles().gzip.string() : benchFiles().plain.string();
}

// Each iteration constructs a new adapter, so the time covers opening, including the header pass,
// but no peak reads.
void BM_MzMLAdapterOpen(benchmark::State& state) {
    const std::string path = pathOf(state);
    for (auto _ : state) {
        VaskAdapter a(path);
        benchmark::DoNotOptimize(a.scanCount());
    }
    // The rate counter multiplies 20 by the iterations and divides by the elapsed time; inverting
    // gives seconds per 1000 spectra, so 0.5 s per open gives 0.025.
    state.SetLabel(state.range(0) ? "gzip" : "plain");
    // Time per 1000 spectra, in seconds (shown with an SI prefix: 25m is 25 ms).
    state.counters["per_1000_spectra"] = benchmark::Counter(
        kSpectra / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MzMLAdapterOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MzMLAllScanPeaks(benchmark::State& state) {
    // Opened once outside the loop, so only getScanPeaks is timed, 20,000 calls per iteration
    // reusing v.
    VaskAdapter a(pathOf(state));
    std::vector<double> v;
    double sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSpectra; ++i) {
            a.getScanPeaks(i, v);
            // Summing one element per spectrum keeps the reads from being optimized away.
            sum += v[1];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(state.range(0) ? "gzip" : "plain");
    // Bytes of the (decompressed) file per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * benchFiles().plainBytes));
}
BENCHMARK(BM_MzMLAllScanPeaks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1000 random getScanHeader + getScanPeaks pairs on an open adapter; reports the median
// and the 90th percentile of one pair.
void BM_MzMLRandomAccess(benchmark::State& state) {
    VaskAdapter a(pathOf(state));
    std::vector<std::size_t> order;
    std::uint64_t seed = 99;
    for (std::size_t k = 0; k < kRandomReads; ++k) {
        // 64-bit linear congruential step with a fixed seed; the top 31 bits, reduced modulo
        // 20,000, give the same index order in every run and iteration.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        order.push_back(static_cast<std::size_t>((seed >> 33) % kSpectra));
    }
    ScanHeaderStruct h{};
    std::vector<double> v;
    std::vector<double> times;
    // times is cleared each iteration, so the reported percentiles come from the last iteration's
    // 1000 pairs.
    for (auto _ : state) {
        times.clear();
        for (std::size_t i : order) {
            // Each pair is timed with steady_clock, in seconds, independently of the framework's
            // own timer.
            const auto start = std::chrono::steady_clock::now();
            a.getScanHeader(i, h);
            a.getScanPeaks(i, v);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(v.data());
        }
    }
    std::sort(times.begin(), times.end());
    state.SetLabel(state.range(0) ? "gzip" : "plain");
    // Indices 500 and 900 of the 1000 sorted times; both counters are in seconds.
    state.counters["median_per_call"] = times[times.size() / 2];
    state.counters["p90_per_call"] = times[times.size() * 9 / 10];
}
BENCHMARK(BM_MzMLRandomAccess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Kilobytes of a field of /proc/self/status (VmRSS, VmHWM).
double statusKiB(const char* field) {
    // Requires the field name followed directly by ':', so a name that only starts with field does
    // not match; stod skips the padding and stops at the unit. Returns -1 when the file or field
    // is missing.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stod(line.substr(n + 1));
    return -1;
}

// Memory while the adapter reads every spectrum: the resident size before opening, after
// opening, after 2000 and after all spectra, and the peak since just before opening.
void BM_MzMLMemoryReadingAll(benchmark::State& state) {
    const std::string path = pathOf(state);
    benchFiles();
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak (VmHWM) to the current size
        // Taken before the adapter exists, so opened minus before is the memory of opening.
        const double before = statusKiB("VmRSS");
        VaskAdapter a(path);
        const double opened = statusKiB("VmRSS");
        std::vector<double> v;
        double after2000 = 0;
        for (std::size_t i = 0; i < kSpectra; ++i) {
            a.getScanPeaks(i, v);
            // i = 1999 is the 2000th spectrum read.
            if (i == 1999) after2000 = statusKiB("VmRSS");
        }
        const double after = statusKiB("VmRSS");
        state.counters["rss_before_MiB"] = before / 1024;
        state.counters["rss_opened_MiB"] = opened / 1024;
        state.counters["rss_after_2000_MiB"] = after2000 / 1024;
        state.counters["rss_after_all_MiB"] = after / 1024;
        // VmHWM is read with the adapter still open, so the peak covers opening and the whole
        // read.
        state.counters["peak_MiB"] = statusKiB("VmHWM") / 1024;
    }
    state.SetLabel(state.range(0) ? "gzip" : "plain");
}
// One iteration: each iteration rebuilds the adapter and overwrites the counters, so the figures
// describe a single fresh pass.
BENCHMARK(BM_MzMLMemoryReadingAll)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
