// Every real file of testdata/, read through the scan-reader adapter plain and gzip,
// against its golden summary in testdata/golden/: the run header, every scan header
// field and the peak count and m/z and intensity sums of every scan. A regression in any
// field of any real file shows here.
//
// After a deliberate change, rewrite all golden files in one step and review the diff:
//     KAVRO_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenFiles
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AdapterSummary.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::testsupport;
using kavro::binding::VaskAdapter;

namespace {

// The files PROVENANCE marks as real data written by other programs.
std::vector<std::string> realFiles() {
    std::istringstream provenance(readBytes(testdataPath("PROVENANCE")));
    std::vector<std::string> names;
    std::string line;
    while (std::getline(provenance, line)) {
        const std::size_t gap = line.find("  ");
        if (gap != std::string::npos && line.find("real data file", gap) != std::string::npos)
            names.push_back(line.substr(0, gap));
    }
    return names;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string summaryOf(const std::string& name, const std::string& path) {
    std::string out = "# " + name + ": what kavro's scan-reader adapter gives (regenerate with KAVRO_UPDATE_GOLDEN=1)\n";
    try {
        out += adapterSummary(VaskAdapter(path), PeakDetail::Sums);
    } catch (const std::exception& e) {
        out += "open error: " + std::string(e.what()) + "\n";
    }
    return out;
}

// Empty when equal, else the first differing line of each with the scan it belongs to.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string lineA, lineB, scan = "(run header)";
    for (std::size_t number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) return "";
        if (!moreA) lineA = "(end)";
        if (!moreB) lineB = "(end)";
        if (lineA != lineB)
            return "line " + std::to_string(number) + " in " + scan + "\n  expected: " + lineA + "\n  actual:   " + lineB;
        if (lineA.compare(0, 5, "scan ") == 0) scan = lineA;
    }
}

class GoldenFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenFiles, PlainAndGzipMatchTheGoldenSummary) {
    const std::string name = GetParam();
    const std::string goldenPath = testdataPath("golden/" + name + ".txt");
    const std::string plain = summaryOf(name, testdataPath(name));
    if (std::getenv("KAVRO_UPDATE_GOLDEN")) {
        writeBytes(goldenPath, plain);
    } else {
        EXPECT_EQ("", firstDifference(readBytes(goldenPath), plain)) << "golden file " << goldenPath;
    }

    // The other form: a gzip copy, or for a gzip file its decompressed content.
    ScratchDir dir;
    const std::string other = endsWith(name, ".gz")
                                  ? dir.write(name.substr(0, name.size() - 3), readGzip(testdataPath(name)))
                                  : gzipCopyOfTestdata(dir, name);
    EXPECT_EQ("", firstDifference(plain, summaryOf(name, other))) << "plain and gzip forms differ";
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, GoldenFiles, ::testing::ValuesIn(realFiles()), testName);

}  // namespace
