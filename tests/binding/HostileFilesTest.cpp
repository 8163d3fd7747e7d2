// Small files that once crashed, hung or exhausted memory when read through the
// adapter (found by the fuzz targets in fuzz/ or by hand), with the clean failure each
// must end in now.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "tests/msdata/mzxml/MzXMLFixtures.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::binding;
using namespace kavro::msdata;
using kavro::mzxmltest::base64;
using kavro::mzxmltest::zlibCompress;
using kavro::readertest::ScratchDir;

namespace {

// What reading everything reports: one line per failed step ("open: ...", "header 0:
// ...", "peaks 0: ...", "run header: ...").
std::string outcome(const std::string& path) {
    std::string log;
    auto step = [&](const std::string& what, auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            log += what + ": " + e.what() + "\n";
        }
    };
    std::unique_ptr<VaskAdapter> a;
    step("open", [&] { a = std::make_unique<VaskAdapter>(path); });
    if (!a) return log;
    for (std::size_t i = 0; i < a->scanCount(); ++i) {
        ScanHeaderStruct h{};
        std::vector<double> peaks;
        step("header " + std::to_string(i), [&] { a->getScanHeader(i, h); });
        step("peaks " + std::to_string(i), [&] { a->getScanPeaks(i, peaks); });
    }
    RunHeaderStruct r{};
    step("run header", [&] { a->getRunHeader(r); });
    return log;
}

const char kMzMLStart[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n"
    "<cvList count=\"1\"><cv id=\"MS\" fullName=\"PSI-MS\" URI=\"x\"/></cvList>\n"
    "<run id=\"r\"><spectrumList count=\"1\">\n";
const char kMzMLEnd[] = "</spectrumList></run>\n</mzML>\n";

// Base64 of a zlib stream of `values` zero doubles: about a thousandth of their size.
std::string zeros(std::size_t values) {
    return base64(zlibCompress(std::string(values * sizeof(double), '\0')));
}

// An mzML spectrum of one 64-bit zlib m/z array with the given text and length.
std::string zlibArraySpectrum(const std::string& text, std::size_t arrayLength) {
    return std::string(kMzMLStart) + "<spectrum index=\"0\" id=\"scan=1\" defaultArrayLength=\"" +
           std::to_string(arrayLength) + "\"><binaryDataArrayList count=\"1\"><binaryDataArray encodedLength=\"" +
           std::to_string(text.size()) +
           "\"><cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000574\" name=\"zlib compression\"/>"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\"/><binary>" +
           text + "</binary></binaryDataArray></binaryDataArrayList></spectrum>\n" + kMzMLEnd;
}

std::string mzXMLScan(const std::string& peaks, unsigned peaksCount) {
    return std::string(kavro::mzxmltest::kDocumentStart) + "<scan num=\"1\" msLevel=\"1\" peaksCount=\"" +
           std::to_string(peaksCount) + "\"><peaks precision=\"64\" byteOrder=\"network\" "
           "compressionType=\"zlib\" pairOrder=\"m/z-int\">" + peaks + "</peaks></scan>\n</msRun>\n</mzXML>\n";
}

}  // namespace

TEST(HostileFiles, FailCleanly) {
    const struct {
        const char* label;
        const char* name;  // the file name picks the reader
        std::string content;
        const char* expected;  // a line of outcome()
    } cases[] = {
        // The vector of zeros for a spectrum without arrays was sized by the declared
        // count alone: 16 GB for this one.
        {"count without arrays", "a.mzML",
         std::string(kMzMLStart) + "<spectrum index=\"0\" id=\"scan=1\" defaultArrayLength=\"1000000000\"/>\n" + kMzMLEnd,
         "peaks 0: [VaskAdapter] Spectrum 0 declares 1000000000 peaks but has no m/z and intensity arrays"},
        // Peak arrays of a few kilobytes that inflate to far more values than declared
        // (here 8 MB; a 700 KB array took a gigabyte) stop inflating one value past
        // the declared length.
        {"mzML zlib array beyond its length", "b.mzML", zlibArraySpectrum(zeros(1 << 20), 1),
         "peaks 0: [IO::HandlerBinaryDataArray] Array lengths differ."},
        {"mzXML zlib peaks beyond their count", "c.mzXML", mzXMLScan(zeros(1 << 20), 1),
         "peaks 0: [SpectrumList_mzXML::HandlerPeaks] Invalid peak count."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string log = outcome(dir.write(c.name, c.content));
        EXPECT_NE(std::string::npos, log.find(std::string(c.expected) + "\n")) << log;
    }
}

TEST(HostileFiles, ZlibOutputStopsPastTheExpectedLength) {
    BinaryDataEncoder::Config config;
    config.compression = BinaryDataEncoder::Compression_Zlib;
    const BinaryDataEncoder decoder(config);
    const std::string text = zeros(1 << 20);
    const struct {
        std::size_t maxValues, expected;
    } cases[] = {{0, 1}, {3, 4}, {(1 << 20) - 1, 1 << 20}, {1 << 20, 1 << 20}, {SIZE_MAX, 1 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxValues);
        std::vector<double> values;
        decoder.decode(text, values, c.maxValues);
        EXPECT_EQ(c.expected, values.size());
        EXPECT_EQ(std::vector<double>(c.expected, 0.0), values);
    }
}
