// The check of imaging runs: the .ibd missing, of another UUID, cut, arrays beyond it or
// overlapping, a checksum that differs; an intact run (the example pair too) has no problem.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "summary/check/FileCheck.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::summary;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;

namespace {

// The ibd-* codes of the report.
std::set<std::string> ibdCodes(const CheckReport& r) {
    std::set<std::string> out;
    // Collecting into a set drops duplicate codes and ignores their order, so a test compares only
    // which ibd-* codes appear.
    for (const CheckProblem& p : r.problems)
        if (p.code.compare(0, 4, "ibd-") == 0) out.insert(p.code);
    return out;
}

// Finds the (n+1)th occurrence of name="term" value=" and replaces the value text up to the next
// quote. For example, n = 5 edits the sixth such term. The document must hold at least n+1 of
// them.
void setTerm(std::string& doc, const std::string& term, std::size_t n, const std::string& value) {
    const std::string key = "name=\"" + term + "\" value=\"";
    std::size_t at = 0;
    for (std::size_t k = 0; k <= n; ++k) at = doc.find(key, at) + key.size();
    doc.replace(at, doc.find('"', at) - at, value);
}

// Uses the same search as setTerm, but returns the (n+1)th value of the term instead of replacing
// it.
std::string termValue(const std::string& doc, const std::string& term, std::size_t n) {
    const std::string key = "name=\"" + term + "\" value=\"";
    std::size_t at = 0;
    for (std::size_t k = 0; k <= n; ++k) at = doc.find(key, at) + key.size();
    return doc.substr(at, doc.find('"', at) - at);
}

}  // namespace

TEST(ImzmlCheck, ReportsTheIbdsProblems) {
    const std::string doc = readBytes(testdataPath("imzml/grid-processed.imzML"));
    const std::string ibd = readBytes(testdataPath("imzml/grid-processed.ibd"));
    struct Case {
        const char* what;
        std::function<void(std::string&, std::string&)> edit;
        std::set<std::string> codes;
    };
    // Each case edits copies of the document and the .ibd bytes, then lists the exact ibd-* codes
    // expected. The bytes of the .ibd are also what the checksum covers, so flipping a UUID bit or
    // cutting 9 bytes off the end changes the checksum as well.
    const Case cases[] = {
        {"intact", [](std::string&, std::string&) {}, {}},
        {"other UUID", [](std::string&, std::string& b) { b[2] ^= 1; }, {"ibd-uuid", "ibd-checksum"}},
        {"cut", [](std::string&, std::string& b) { b.resize(b.size() - 9); }, {"ibd-array", "ibd-checksum"}},
        {"offset past the end", [](std::string& d, std::string&) { setTerm(d, "external offset", 5, "98496"); },
         {"ibd-array"}},
        {"offset inside the UUID", [](std::string& d, std::string&) { setTerm(d, "external offset", 0, "8"); },
         {"ibd-array"}},
        {"overlapping arrays",
         [](std::string& d, std::string&) {
             // Spectrum 1's m/z array starts 8 bytes into spectrum 0's intensity array.
             setTerm(d, "external offset", 2, std::to_string(std::stoull(termValue(d, "external offset", 1)) + 8));
         },
         {"ibd-overlap"}},
        {"checksum stated otherwise", [](std::string& d, std::string&) { setTerm(d, "ibd SHA-1", 0, std::string(40, '0')); },
         {"ibd-checksum"}},
    };
    // Each case gets a fresh scratch directory and the fixed names run.imzML and run.ibd. The last
    // block shows that the check finds the .ibd by that shared stem.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("imzml-check");
        // The copies let every case start again from the unedited pair.
        std::string d = doc, b = ibd;
        c.edit(d, b);
        const std::string path = dir.write("run.imzML", d);
        dir.write("run.ibd", b);
        const CheckReport r = checkFile(path);
        // An imzML run is reported under the mzML format.
        EXPECT_EQ(r.format, "mzML");
        EXPECT_EQ(ibdCodes(r), c.codes);
        // The array count is checked only for the intact case. The broken cases may count
        // differently.
        if (c.codes.empty()) {
            EXPECT_EQ(r.count("ibd arrays"), 46);
        }
    }
    // The shipped example pairs, continuous and processed, must pass with no problems at all, not
    // just no ibd-* codes.
    for (const char* name : {"Example_Continuous", "Example_Processed", "grid-continuous", "grid-processed"}) {
        const CheckReport r = checkFile(testdataPath(std::string("imzml/") + name + ".imzML"));
        EXPECT_TRUE(r.problems.empty()) << name << ": " << (r.problems.empty() ? "" : r.problems[0].message);
        EXPECT_GT(r.count("ibd arrays"), 0) << name;
    }
    // Only the .imzML is written here, so the check should report ibd-missing alone.
    ScratchDir dir("imzml-check");
    const CheckReport missing = checkFile(dir.write("run.imzML", doc));
    EXPECT_EQ(ibdCodes(missing), std::set<std::string>{"ibd-missing"});
}
