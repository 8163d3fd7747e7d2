/*
 * Tests how nativeIDs are split into name=value terms, how one term's value is looked up, how scan
 * numbers map to and from each nativeID format, and how a document's format is chosen from its
 * default source file, its first listed source file and its version. runtimeErrorOf captures a
 * std::runtime_error message so each bad id is checked against the exact text naming the offending
 * term. The table cases show that one malformed term anywhere rejects the whole id, both when the
 * full map is parsed and when only one name is wanted.
 */
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "msdata/model/MSData.hpp"
#include "msdata/model/NativeId.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::msdata;
using namespace kavro::cv;
using kavro::testsupport::runtimeErrorOf;

// Terms may be separated by a space, tab, newline or carriage return.
TEST(NativeId, Parse) {
    typedef std::map<std::string, std::string> Map;
    EXPECT_EQ(parseNativeId("controllerType=0 controllerNumber=1 scan=17"),
              (Map{{"controllerType", "0"}, {"controllerNumber", "1"}, {"scan", "17"}}));
    // Each term splits at its first '=', so "x=a=b" gives name "x" and value "a=b".
    EXPECT_EQ(parseNativeId("scan=1\tindex=2\nspectrum=3\rx=a=b"),
              (Map{{"scan", "1"}, {"index", "2"}, {"spectrum", "3"}, {"x", "a=b"}}));
    EXPECT_EQ(parseNativeId("scan=1 scan=2"), (Map{{"scan", "1"}}));  // first occurrence wins
    // An empty name is accepted as long as the value is not empty.
    EXPECT_EQ(parseNativeId("=5"), (Map{{"", "5"}}));                 // empty name allowed

    EXPECT_EQ(stringToPair("scan=17"), std::make_pair(std::string("scan"), std::string("17")));
    // Only the first '=' divides the term, so the second belongs to the value "=b".
    EXPECT_EQ(stringToPair("a==b"), std::make_pair(std::string("a"), std::string("=b")));

    // token is the term reported as malformed; it is empty when two adjacent separators or one at
    // either end leave an empty term.
    const struct {
        const char* id;
        const char* token;
    } bad[] = {
        {"scan=", "scan="},  // name without value
        {"scan", "scan"},
        {"", ""},
        {"scan=17 ", ""},  // trailing separator
        {" scan=17", ""},  // leading separator
        {"controllerType=0  scan=17", ""},  // two separators in a row
        {"scan=17\t\tindex=2", ""},
        {"scan=17 index", "index"},
    };
    // Each bad id must fail both the full parse and the single-value lookup with the same message.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.id);
        const std::string expected = std::string("[MSData::stringToPair] Bad format: ") + c.token;
        EXPECT_EQ(runtimeErrorOf([&] { parseNativeId(c.id); }), expected);
        // Every term is checked, including those after the one asked for.
        EXPECT_EQ(runtimeErrorOf([&] { nativeIdValue(c.id, "scan"); }), expected);
    }
    // An empty value is refused even when stringToPair is called on its own.
    EXPECT_EQ(runtimeErrorOf([] { stringToPair("scan="); }), "[MSData::stringToPair] Bad format: scan=");
}

TEST(NativeId, Value) {
    // Returns the value of the first term whose name equals the one given, or "" when no term has
    // that name.
    EXPECT_EQ(nativeIdValue("controllerType=0 controllerNumber=1 scan=17", "scan"), "17");
    EXPECT_EQ(nativeIdValue("scan=17", "index"), "");
    EXPECT_EQ(nativeIdValue("scan=17 scan=18", "scan"), "17");
    // Names are compared whole, so "scanId" is not taken for "scan" and "sca" matches nothing.
    EXPECT_EQ(nativeIdValue("scanId=5 scan=6", "scan"), "6");  // whole names only
    EXPECT_EQ(nativeIdValue("scan=6", "sca"), "");
}

TEST(NativeId, ScanNumbers) {
    // For each format the id written for scan 5 and an id of another format that must yield no
    // scan number.
    const struct {
        CVID format;
        const char* id;      // written for scan number 5
        const char* foreign; // an id of another format
    } formats[] = {
        {MS_Thermo_nativeID_format, "controllerType=0 controllerNumber=1 scan=5", "scan=5"},
        {MS_Bruker_Agilent_YEP_nativeID_format, "scan=5", "index=5"},
        {MS_Bruker_BAF_nativeID_format, "scan=5", "index=5"},
        {MS_scan_number_only_nativeID_format, "scan=5", "index=5"},
        {MS_multiple_peak_list_nativeID_format, "index=5", "scan=5"},
        {MS_spectrum_identifier_nativeID_format, "spectrum=5", "scan=5"},
        {MS_Agilent_MassHunter_nativeID_format, "scanId=5", "scan=5"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.id);
        // Writing scan 5 and reading the result back round-trips; the foreign id reads as "".
        EXPECT_EQ(scanNumberToNativeId(f.format, "5"), f.id);
        EXPECT_EQ(nativeIdToScanNumber(f.format, f.id), "5");
        EXPECT_EQ(nativeIdToScanNumber(f.format, f.foreign), "");
    }
    // An unknown format, the no-nativeID format and a term that is not a format all give "" in
    // both directions.
    for (CVID other : {CVID_Unknown, MS_no_nativeID_format, MS_m_z}) {
        EXPECT_EQ(scanNumberToNativeId(other, "5"), "");
        EXPECT_EQ(nativeIdToScanNumber(other, "scan=5"), "");
    }
    // The scan number text is inserted as given; "007" keeps its leading zeros.
    EXPECT_EQ(scanNumberToNativeId(MS_scan_number_only_nativeID_format, "007"), "scan=007");  // text unchanged

    // Thermo ids count only from controller type 0, number 1.
    const struct {
        const char* id;
        const char* scan;
    } thermo[] = {
        {"controllerType=0 controllerNumber=1 scan=5", "5"},
        {"controllerType=0 controllerNumber=2 scan=5", ""},
        {"controllerType=0 controllerNumber=10 scan=5", ""},
        {"controllerType=1 controllerNumber=1 scan=5", ""},
        {"controllerType=0 controllerNumber=1", ""},
    };
    // Thermo ids give a scan number only with controllerType exactly 0, controllerNumber exactly 1
    // and a scan term; "10" is not read as 1.
    for (const auto& t : thermo) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(nativeIdToScanNumber(MS_Thermo_nativeID_format, t.id), t.scan);
    }
    // A trailing separator makes the id malformed, and nativeIdToScanNumber lets the parse error
    // through.
    EXPECT_THROW(nativeIdToScanNumber(MS_scan_number_only_nativeID_format, "scan=5 "), std::runtime_error);
}

TEST(NativeId, DocumentFormat) {
    // Makes a source file carrying the given format term, or no term when passed CVID_Unknown.
    auto sourceFile = [](CVID format) {
        auto sf = std::make_shared<SourceFile>("sf");
        if (format != CVID_Unknown) sf->cvParams.emplace_back(format);
        return sf;
    };

    MSData msd;
    // The default version "1.1.0" with no source files gives no format.
    EXPECT_EQ(nativeIdFormat(msd), CVID_Unknown);
    msd.setVersion("1.0.0");
    // A version starting with "1.0" falls back to the scan-number-only format.
    EXPECT_EQ(nativeIdFormat(msd), MS_scan_number_only_nativeID_format);
    msd.setVersion("1.0");
    EXPECT_EQ(nativeIdFormat(msd), MS_scan_number_only_nativeID_format);
    msd.setVersion("2.1.0");  // "1.0" not at the start
    EXPECT_EQ(nativeIdFormat(msd), CVID_Unknown);

    // The first source file's term, found as a descendant of the format term.
    msd.fileDescription.sourceFilePtrs = {sourceFile(MS_Thermo_nativeID_format),
                                          sourceFile(MS_Bruker_BAF_nativeID_format)};
    // With no run default, the first listed source file decides; the BAF term on the second file
    // is never consulted.
    EXPECT_EQ(nativeIdFormat(msd), MS_Thermo_nativeID_format);

    // The run's default source file comes first, and when it lacks the term the list is
    // not consulted.
    msd.setVersion("1.1.0");
    msd.run.defaultSourceFilePtr = sourceFile(MS_Agilent_MassHunter_nativeID_format);
    // The run's default source file takes precedence over the listed files.
    EXPECT_EQ(nativeIdFormat(msd), MS_Agilent_MassHunter_nativeID_format);
    msd.run.defaultSourceFilePtr = sourceFile(CVID_Unknown);
    // A default without the term gives CVID_Unknown even though the first listed file carries
    // Thermo.
    EXPECT_EQ(nativeIdFormat(msd), CVID_Unknown);
    msd.setVersion("1.0.0");
    // The version fallback still applies when no source file gives a format.
    EXPECT_EQ(nativeIdFormat(msd), MS_scan_number_only_nativeID_format);

    // A null first entry counts as a file without the term.
    msd.run.defaultSourceFilePtr.reset();
    // The null first entry yields no term, the Thermo file behind it is skipped, and the "1.0.0"
    // version decides.
    msd.fileDescription.sourceFilePtrs = {nullptr, sourceFile(MS_Thermo_nativeID_format)};
    EXPECT_EQ(nativeIdFormat(msd), MS_scan_number_only_nativeID_format);
}
