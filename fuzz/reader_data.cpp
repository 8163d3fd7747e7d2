// Saved readers' data: any bytes as the scan and the time index kept beside the saved
// index of a fixed gzip mzML file (re-sealed: every checksum the index keeps of itself is
// right), as a crafted or stale index directory would hold them.
//
// Input: a 4-byte little-endian length n, n bytes kept as the saved spectrum scan, the
// rest kept as the saved time index. The file is then opened with the index directory,
// and every answer must be the file's own: the count, each spectrum's id and time, the
// lookups by id, the spectra nearest each time, between times, the precursors, the groups
// and an ion chromatogram; the fragments it names must be fragments. A failure is never
// allowed, since the file is whole.
//
// `fuzz_reader_data -write_seed=DIR` writes the file's own readers' data to DIR and ends.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "util/input_source.hpp"

using namespace kavro;

namespace {

constexpr std::size_t kSpectra = 45;  // cycles of an MS1 and two MS2s, times in order
const char* const kScanKey = "mzML spectrum scan 1";
const char* const kTimesKey = "summary.times";

std::string document() {
    // m/z 100, 200 and 150, 250; intensities 1, 2; 64-bit floats, uncompressed.
    const char* const arrays[2] = {"AAAAAAAAWUAAAAAAAABpQA==", "AAAAAADAYkAAAAAAAEBvQA=="};
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n"
        "<run id=\"r\">\n<spectrumList count=\"" + std::to_string(kSpectra) + "\">\n";
    std::string survey;
    for (std::size_t k = 0; k < kSpectra; ++k) {
        const int level = k % 3 == 0 ? 1 : 2;
        const std::string id = "scan=" + std::to_string(k + 1);
        if (level == 1) survey = id;
        text += "<spectrum index=\"" + std::to_string(k) + "\" id=\"" + id + "\" defaultArrayLength=\"2\">\n";
        text += "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" + std::to_string(level) +
                "\"/>\n<scanList count=\"1\"><scan><cvParam cvRef=\"MS\" accession=\"MS:1000016\" "
                "name=\"scan start time\" value=\"" + std::to_string(10 + k) +
                "\" unitAccession=\"UO:0000010\" unitName=\"second\"/></scan></scanList>\n";
        if (level == 2 && k % 3 == 1)
            text += "<precursorList count=\"1\"><precursor spectrumRef=\"" + survey +
                    "\"><selectedIonList count=\"1\"><selectedIon><cvParam cvRef=\"MS\" accession=\"MS:1000744\" "
                    "name=\"selected ion m/z\" value=\"" + std::to_string(400 + k) +
                    "\"/></selectedIon></selectedIonList></precursor></precursorList>\n";
        text += "<binaryDataArrayList count=\"2\">\n";
        for (int a = 0; a < 2; ++a)
            text += std::string("<binaryDataArray encodedLength=\"24\"><cvParam cvRef=\"MS\" accession=\"MS:1000523\"/>"
                                "<cvParam cvRef=\"MS\" accession=\"MS:1000576\"/><cvParam cvRef=\"MS\" accession=\"") +
                    (a == 0 ? "MS:1000514" : "MS:1000515") + "\"/><binary>" + arrays[a == 0 ? k % 2 : 0] +
                    "</binary></binaryDataArray>\n";
        text += "</binaryDataArrayList>\n</spectrum>\n";
    }
    return text + "</spectrumList>\n</run>\n</mzML>\n";
}

// What the file says, read without a saved index.
struct Truth {
    std::vector<std::string> ids;
    std::vector<double> times;
    std::vector<std::vector<std::optional<std::size_t>>> nearest;  // [spectrum][level 0, 1, 2]
    std::vector<std::vector<std::size_t>> between;                // windows of kWindows
    std::vector<std::optional<std::size_t>> precursor;
    std::vector<std::size_t> groupsFlat;
    summary::XicResult xic;
};

const double kWindows[][2] = {{0, 1e9}, {14.5, 20.5}, {30, 31}, {100, 200}};
const summary::Tolerance kTolerance{0.5, summary::Tolerance::Unit::Da};

std::vector<std::size_t> flat(const std::vector<summary::SpectrumGroup>& groups) {
    std::vector<std::size_t> out;
    for (const summary::SpectrumGroup& g : groups) {
        out.push_back(g.head);
        out.insert(out.end(), g.members.begin(), g.members.end());
        out.push_back(kSpectra);
    }
    return out;
}

struct Fixture {
    std::string file;
    util::gzip_index_options options;
    Truth truth;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture made;
        made.file = fuzz::writeScratch("run.mzML.gz", fuzz::gzipWrap(document()));
        made.options.savedIndexDir = (fuzz::scratchDir() / "index").string();
        made.options.readAhead = false;
        const summary::MsFileReader plain(made.file);
        Truth& t = made.truth;
        for (std::size_t i = 0; i < plain.spectrumCount(); ++i) {
            const summary::SpectrumSummary s = plain.spectrum(i);
            t.ids.push_back(s.id);
            t.times.push_back(s.retentionTime);
            t.nearest.push_back({plain.spectrumAt(s.retentionTime, 0), plain.spectrumAt(s.retentionTime, 1),
                                 plain.spectrumAt(s.retentionTime, 2)});
            t.precursor.push_back(plain.precursorOf(i));
        }
        for (const auto& w : kWindows) t.between.push_back(plain.spectraBetween(w[0], w[1], 1));
        t.groupsFlat = flat(plain.groups());
        t.xic = plain.xic({150.0, 200.0}, kTolerance, 0, 1e9, summary::XicMode::Sum);
        if (t.ids.size() != kSpectra) std::abort();
        // A first open with the index directory saves the index and its readers' data.
        const summary::MsFileReader first(made.file, made.options);
        first.timeIndex();
        first.chromatogramCount();
        return made;
    }();
    return f;
}

void check(bool ok, const char* what) { fuzz::require(ok, "saved readers' data changed an answer", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string seeds = fuzz::seedDirectory(*argc, *argv);
    if (seeds.empty()) return 0;
    const Fixture& f = fixture();
    const std::shared_ptr<util::InputSource> source = util::openInputSource(f.file, f.options);
    const std::optional<std::string> scan = source->findReaderData(kScanKey);
    const std::optional<std::string> times = source->findReaderData(kTimesKey);
    if (!scan || !times) std::exit(1);
    const std::uint32_t n = static_cast<std::uint32_t>(scan->size());
    std::string seed(reinterpret_cast<const char*>(&n), sizeof n);
    std::ofstream(seeds + "/own", std::ios::binary) << seed + *scan + *times;
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Fixture& f = fixture();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::uint32_t n = 0;
    if (bytes.size() >= sizeof n) std::memcpy(&n, bytes.data(), sizeof n);
    const std::size_t split = std::min<std::size_t>(n, bytes.size() > 4 ? bytes.size() - 4 : 0);
    const std::string scan = bytes.size() > 4 ? bytes.substr(4, split) : std::string();
    const std::string times = bytes.size() > 4 ? bytes.substr(4 + split) : std::string();
    {
        const std::shared_ptr<util::InputSource> source = util::openInputSource(f.file, f.options);
        source->keepReaderData(kScanKey, scan);
        source->keepReaderData(kTimesKey, times);
    }
    const Truth& t = f.truth;
    try {
        const summary::MsFileReader reader(f.file, f.options);
        // A lookup first, before anything has confirmed the saved scan.
        check(reader.findById(t.ids[kSpectra / 2]) == kSpectra / 2, "findById");
        check(reader.spectrumCount() == kSpectra, "count");
        check(reader.findById("scan=999") == kSpectra, "findById of none");
        check(reader.spectrumAt(t.times[7], 1) == t.nearest[7][1], "spectrumAt");
        for (std::size_t i = 0; i < kSpectra; ++i) {
            check(reader.spectrum(i).id == t.ids[i], "id");
            for (int level = 0; level < 3; ++level)
                check(reader.spectrumAt(t.times[i], level) == t.nearest[i][static_cast<std::size_t>(level)], "nearest");
            check(reader.precursorOf(i) == t.precursor[i], "precursorOf");
            for (std::size_t k : reader.fragmentsOf(i)) check(t.precursor[k] == i, "fragmentsOf");
        }
        for (std::size_t w = 0; w < sizeof kWindows / sizeof kWindows[0]; ++w)
            check(reader.spectraBetween(kWindows[w][0], kWindows[w][1], 1) == t.between[w], "spectraBetween");
        check(flat(reader.groups()) == t.groupsFlat, "groups");
        const summary::XicResult x = reader.xic({150.0, 200.0}, kTolerance, 0, 1e9, summary::XicMode::Sum);
        check(x.spectra == t.xic.spectra && x.intensities == t.xic.intensities, "xic");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a whole file failed: %s\n", e.what());
        std::abort();
    }
    return 0;
}
