// Small files that once crashed, hung or exhausted memory when read through the
// adapter (found by the fuzz targets in fuzz/ or by hand), with the clean failure each
// must end in now.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::msdata;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string log = outcome(dir.write(c.name, c.content));
        EXPECT_NE(std::string::npos, log.find(std::string(c.expected) + "\n")) << log;
    }
}
