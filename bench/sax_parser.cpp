// SAX parse throughput over a generated mzXML-like document (scan tags with many
// attributes, nested precursors, long base64 peak texts), with handlers that do nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "minimxml/SAXParser.hpp"

using namespace kavro::minimxml;

namespace {

// Scans in the mzXML-like document; the tag-heavy document holds four times as many spectra.
const int kScans = 12000;

// Deterministic document of about 200 MB.
const std::string& document() {
    // Built once on the first call and kept for the whole process, about 200 MB of memory.
    static const std::string doc = [] {
        static const char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint32_t x = 2463534242u;
        // A 32-bit xorshift step with a fixed seed, so the document is identical on every run.
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        std::string d;
        // Reserved up front so the repeated appends never reallocate and copy a buffer this large.
        d.reserve(210u << 20);
        d += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
             "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.2\">\n"
             "  <msRun scanCount=\"" + std::to_string(kScans) + "\" startTime=\"PT0S\" endTime=\"PT3600S\">\n"
             "    <parentFile fileName=\"file://run.raw\" fileType=\"RAWData\" fileSha1=\"0123456789abcdef0123456789abcdef01234567\"/>\n"
             "    <msInstrument msInstrumentID=\"1\">\n"
             "      <msManufacturer category=\"msManufacturer\" value=\"Thermo Scientific\"/>\n"
             "      <msModel category=\"msModel\" value=\"LTQ Orbitrap XL\"/>\n"
             "    </msInstrument>\n"
             "    <dataProcessing centroided=\"1\">\n"
             "      <software type=\"conversion\" name=\"converter\" version=\"1.0\"/>\n"
             "    </dataProcessing>\n";
        for (int num = 1; num <= kScans; ++num) {
            // num 1, 5, 9, … is MS1 and the three numbers after each are MS2. With 12000 scans
            // that gives 3000 MS1 and 9000 MS2.
            const int level = num % 4 == 1 ? 1 : 2;
            // Between 100 and 1499 peaks per scan.
            const int peaks = 100 + static_cast<int>(next() % 1400);
            // Each attribute sits on its own line, so the parser also crosses long whitespace runs
            // inside a start tag.
            d += "    <scan num=\"" + std::to_string(num) + "\"\n"
                 "          scanType=\"Full\"\n"
                 "          centroided=\"1\"\n"
                 "          msLevel=\"" + std::to_string(level) + "\"\n"
                 "          peaksCount=\"" + std::to_string(peaks) + "\"\n"
                 "          polarity=\"+\"\n"
                 "          retentionTime=\"PT" + std::to_string(num * 0.3) + "S\"\n"
                 "          lowMz=\"100.0521\"\n"
                 "          highMz=\"1999.8877\"\n"
                 "          basePeakMz=\"445.1200\"\n"
                 "          basePeakIntensity=\"1.2e06\"\n"
                 "          totIonCurrent=\"5.4e07\"\n"
                 "          msInstrumentID=\"1\">\n";
            // The precursor is always the previous scan number, whatever that scan's level.
            if (level == 2)
                d += "      <precursorMz precursorScanNum=\"" + std::to_string(num - 1) +
                     "\" precursorIntensity=\"120345.5\" precursorCharge=\"2\" activationMethod=\"CID\">" +
                     std::to_string(400 + num % 900) + ".2714</precursorMz>\n";
            d += "      <peaks compressionType=\"none\" compressedLen=\"0\" precision=\"64\" "
                 "byteOrder=\"network\" contentType=\"m/z-int\">";
            // 16 bytes per peak, at four base64 characters per three bytes, with the division
            // truncated first. For 100 peaks: 1600 / 3 = 533, then × 4 = 2132 characters.
            const std::size_t chars = static_cast<std::size_t>(peaks) * 16 / 3 * 4;
            // The text is random alphabet characters with no padding; the parser only scans it and
            // nothing decodes it.
            for (std::size_t i = 0; i < chars; ++i) d += alphabet[next() & 63];
            d += "</peaks>\n    </scan>\n";
        }
        d += "  </msRun>\n  <indexOffset>0</indexOffset>\n</mzXML>\n";
        return d;
    }();
    return doc;
}

// Deterministic mzML-like document of about 85 MB in which tags dominate: every
// spectrum carries many cvParam elements and two short binary arrays.
const std::string& tagHeavyDocument() {
    // 48000 spectra, each with 20 elements. Together with the mzML, run and spectrumList elements,
    // that gives the count checked in BM_SaxParse_TagHeavy.
    static const std::string doc = [] {
        std::string d;
        d.reserve(90u << 20);
        d += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mzML version=\"1.1.0\">\n"
             "  <run id=\"run\">\n    <spectrumList count=\"" + std::to_string(kScans * 4) + "\">\n";
        for (int i = 0; i < kScans * 4; ++i) {
            const std::string n = std::to_string(i);
            d += "      <spectrum index=\"" + n + "\" id=\"controllerType=0 controllerNumber=1 scan=" + n +
                 "\" defaultArrayLength=\"4\">\n"
                 "        <cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"2\"/>\n"
                 "        <cvParam cvRef=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\" value=\"\"/>\n"
                 "        <cvParam cvRef=\"MS\" accession=\"MS:1000127\" name=\"centroid spectrum\" value=\"\"/>\n"
                 "        <cvParam cvRef=\"MS\" accession=\"MS:1000504\" name=\"base peak m/z\" value=\"445.12\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                 "        <cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" value=\"5.4e07\"/>\n"
                 "        <scanList count=\"1\">\n"
                 "          <cvParam cvRef=\"MS\" accession=\"MS:1000795\" name=\"no combination\" value=\"\"/>\n"
                 "          <scan>\n"
                 "            <cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"" + std::to_string(i * 0.1) +
                 "\" unitCvRef=\"UO\" unitAccession=\"UO:0000010\" unitName=\"second\"/>\n"
                 "            <userParam name=\"filter string\" value=\"FTMS + p NSI d Full ms2 445.12@cid35.00 [110.00-1000.00]\"/>\n"
                 "          </scan>\n"
                 "        </scanList>\n"
                 "        <binaryDataArrayList count=\"2\">\n"
                 "          <binaryDataArray encodedLength=\"44\">\n"
                 "            <cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" value=\"\"/>\n"
                 "            <cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\" value=\"\" unitCvRef=\"MS\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n"
                 "            <binary>AAAAAAAA8D8AAAAAAAAAQAAAAAAAAAhAAAAAAAAAEEA=</binary>\n"
                 "          </binaryDataArray>\n"
                 "          <binaryDataArray encodedLength=\"44\">\n"
                 "            <cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" value=\"\"/>\n"
                 "            <cvParam cvRef=\"MS\" accession=\"MS:1000515\" name=\"intensity array\" value=\"\" unitCvRef=\"MS\" unitAccession=\"MS:1000131\" unitName=\"number of detector counts\"/>\n"
                 "            <binary>AAAAAAAA8D8AAAAAAAAAQAAAAAAAAAhAAAAAAAAAEEA=</binary>\n"
                 "          </binaryDataArray>\n"
                 "        </binaryDataArrayList>\n"
                 "      </spectrum>\n";
        }
        d += "    </spectrumList>\n  </run>\n</mzML>\n";
        return d;
    }();
    return doc;
}

// A stream buffer over memory that is never copied: the whole text is one get area.
class MemoryBuf : public std::streambuf {
public:
    // setg needs char*. The get area points straight into the string, so the string must outlive
    // this buffer.
    explicit MemoryBuf(const std::string& text) {
        char* p = const_cast<char*>(text.data());
        setg(p, p, p + text.size());
    }
};

// Counts only start tags and text callbacks; every other callback keeps the base handler's
// behaviour.
struct CountingHandler : SAXParser::Handler {
    long starts = 0, texts = 0;
    Status startElement(const std::string&, const Attributes&, stream_offset) override {
        ++starts;
        return Status();
    }
    Status characters(const std::string&, stream_offset) override {
        ++texts;
        return Status();
    }
};

// The parse must see every element and text before it is timed.
bool parsesWhole() {
    MemoryBuf buf(document());
    std::istream is(&buf);
    CountingHandler counter;
    SAXParser::parse(is, counter);
    // (kScans + 3) / 4 counts the nums with num % 4 == 1. For 12000 that is 3000, so levelTwo is
    // 9000.
    const long levelTwo = kScans - (kScans + 3) / 4;
    // The header holds 8 elements plus indexOffset, and each scan holds scan and peaks plus a
    // precursorMz at level 2, giving 9 + 24000 + 9000 = 33009 starts. Texts are each peaks, each
    // precursorMz and the "0" of indexOffset: 21001. These counts leave out the whitespace between
    // tags, so the parser must not report that whitespace as text.
    return counter.starts == 9 + 2L * kScans + levelTwo && counter.texts == kScans + levelTwo + 1;
}

// Writes the document to a temporary file once and remembers the path; main removes the file after
// the runs.
std::string documentFile() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("kavro_bench_sax_" + std::to_string(::getpid()) + ".mzXML"))
                            .string();
        std::ofstream out(p, std::ios::binary);
        out << document();
        return p;
    }();
    return path;
}

}  // namespace

static void BM_SaxParse_Memory(benchmark::State& state) {
    // Checks the element and text counts before timing, so a parser that stops early cannot report
    // a false speed.
    if (!parsesWhole()) {
        state.SkipWithError("parse did not see the whole document");
        return;
    }
    const std::string& doc = document();
    for (auto _ : state) {
        // A fresh buffer and stream each iteration, because parsing consumes the stream to its
        // end.
        MemoryBuf buf(doc);
        std::istream is(&buf);
        SAXParser::Handler noop;
        SAXParser::parse(is, noop);
        // Using the stream state keeps the compiler from discarding the parse.
        benchmark::DoNotOptimize(is.rdstate());
    }
    // Reports throughput as document bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_SaxParse_Memory)->Unit(benchmark::kMillisecond);

static void BM_SaxParse_TagHeavy(benchmark::State& state) {
    const std::string& doc = tagHeavyDocument();
    {
        MemoryBuf buf(doc);
        std::istream is(&buf);
        CountingHandler counter;
        SAXParser::parse(is, counter);
        // 3 outer elements plus 20 per spectrum across 4 × kScans spectra.
        if (counter.starts != 3 + 20L * 4 * kScans) {
            state.SkipWithError("parse did not see the whole document");
            return;
        }
    }
    for (auto _ : state) {
        MemoryBuf buf(doc);
        std::istream is(&buf);
        SAXParser::Handler noop;
        SAXParser::parse(is, noop);
        benchmark::DoNotOptimize(is.rdstate());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_SaxParse_TagHeavy)->Unit(benchmark::kMillisecond);

// Through std::ifstream from the page cache, with its default buffer and with 1 MiB.
static void BM_SaxParse_File(benchmark::State& state) {
    const std::string path = documentFile();
    // 0 keeps the stream's default buffer; any other value installs a buffer of that many bytes.
    const std::size_t bufferSize = static_cast<std::size_t>(state.range(0));
    // Declared outside the loop, so it outlives every ifstream that uses it.
    std::string buffer(bufferSize, '\0');
    for (auto _ : state) {
        std::ifstream is;
        // pubsetbuf is called before open, because a file buffer must get its buffer before any
        // I/O.
        if (bufferSize) is.rdbuf()->pubsetbuf(&buffer[0], static_cast<std::streamsize>(bufferSize));
        is.open(path, std::ios::binary);
        SAXParser::Handler noop;
        SAXParser::parse(is, noop);
        benchmark::DoNotOptimize(is.rdstate());
    }
    // The file holds exactly the document's bytes, so its size stands in for the bytes read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(document().size()));
}
// Runs once with the default buffer and once with a 1 MiB buffer.
BENCHMARK(BM_SaxParse_File)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Rejects unknown flags instead of ignoring them.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the temporary file after all benchmarks have run.
    if (!documentFile().empty()) std::remove(documentFile().c_str());
    return 0;
}
