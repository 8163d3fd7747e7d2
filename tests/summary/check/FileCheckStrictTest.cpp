// What the file check refuses beyond counts and arrays: XML that is not whole around its
// root element, offsets into the blanks before their element (warnings with the
// distance), messages without their numbers, and the values readers convert, each
// checked the way the readers convert it (and confirmed against them); then the verdicts
// on the test files.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "summary/check/FileCheck.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "tests/summary/check/CheckFixtures.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::summary;
using namespace kavro::testsupport::checkfixtures;
using kavro::testsupport::base64;
using kavro::testsupport::ScratchDir;

namespace {

// The offset the index gives the n-th element named by `idRef`, moved by delta.
Edit shiftEntry(const std::string& idRef, int delta) {
    // The edit captures idRef and delta by value, so it stays valid after the caller's strings are
    // gone, and it runs on the index text that indexed writes.
    return [idRef, delta](std::string& s) {
        const std::string tag = "<offset idRef=\"" + idRef + "\">";
        // at is the first digit after the opening tag and end is the next '<', the start of
        // </offset>, so the text between them is exactly the stored number, whatever its width.
        const std::size_t at = nth(s, tag) + tag.size();
        const std::size_t end = s.find('<', at);
        // stoll parses the old offset and the sum replaces it in place; an entry of 1234 with
        // delta -1 becomes 1233, the byte just before the element, which the tests below place on
        // a newline.
        s.replace(at, end - at, std::to_string(std::stoll(s.substr(at, end - at)) + delta));
    };
}

// The indexListOffset of the finished document replaced by `text`.
Edit indexListOffset(const std::string& text) {
    return [text](std::string& s) {
        // 17 is the length of "<indexListOffset>", so at is the first byte of the value; replacing
        // up to the next '<' swaps the whole old number for text of any length, even text that is
        // no number.
        const std::size_t at = nth(s, "<indexListOffset>") + 17;
        s.replace(at, s.find('<', at) - at, text);
    };
}

// Removing the opening wrapper line leaves <mzML> as the root element, so anything appended after
// the body lies outside the root.
std::string withoutIndexedRoot(std::string body) {
    replaceNth(body, "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n", "");
    return body;
}

// A problem of this code whose message holds every fragment; null when none.
const CheckProblem* findWith(const CheckReport& r, const std::string& code, const std::vector<std::string>& fragments) {
    for (const CheckProblem& p : r.problems) {
        if (p.code != code) continue;
        bool all = true;
        // The && stops searching the message once one fragment is missing.
        for (const std::string& f : fragments) all = all && p.message.find(f) != std::string::npos;
        if (all) return &p;
    }
    return nullptr;
}

// One expectation on checkFile. When code is empty the document must raise no problem at all, and
// severity, at and fragments are ignored.
struct Case {
    const char* name;
    std::function<std::string()> document;
    std::string code;       // "" when the document passes
    CheckSeverity severity;
    std::string at;         // the problem's offset is that of the first `at` in the document; "" none
    std::vector<std::string> fragments;  // held by its message
};

// All cases share one scratch directory and write under the same file name, each case checking its
// own freshly written document.
void expectCases(const std::vector<Case>& cases, const std::string& fileName) {
    ScratchDir dir("check");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built once, so the expected offset is measured in the very bytes that
        // were checked.
        const std::string doc = c.document();
        const CheckReport r = checkFile(dir.write(fileName, doc));
        if (c.code.empty()) {
            EXPECT_TRUE(r.problems.empty()) << describe(r);
            continue;
        }
        const CheckProblem* p = findWith(r, c.code, c.fragments);
        // ASSERT returns from expectCases itself, so a case whose problem is missing also skips
        // every later case in the list.
        ASSERT_NE(p, nullptr) << describe(r);
        EXPECT_EQ(p->severity, c.severity) << describe(r);
        if (!c.at.empty()) {
            // find takes the first occurrence of at; a string that never occurs gives npos, which
            // the cast turns into -1.
            EXPECT_EQ(p->offset, static_cast<std::int64_t>(doc.find(c.at))) << describe(r);
        }
    }
}

// The text is compressed into one gzip member through a temporary file and its bytes are returned;
// concatenating two results gives a file of two members.
std::string gzipMember(const std::string& text) {
    ScratchDir dir("member");
    return kavro::testsupport::readBytes(dir.writeGz("m.gz", text));
}

}  // namespace

TEST(FileCheckStrict, WhatIsNotWholeXmlIsAnError) {
    // clean ends in its index under <indexedmzML>; plain is the bare body whose root is <mzML>, so
    // text appended to it lands after </mzML>.
    const std::string clean = cleanMzml();
    const std::string plain = withoutIndexedRoot(mzmlBody());
    const std::string strayIndex = "<indexList count=\"1\"><index name=\"spectrum\"><offset idRef=\"scan=1\">99999"
                                   "</offset></index></indexList>\n<indexListOffset>88888</indexListOffset>\n"
                                   "</indexedmzML>\n";
    // Cutting the clean document where the third spectrum starts leaves <spectrumList>, <run>,
    // <mzML> and <indexedmzML> open.
    const std::string cutAt = "<spectrum index=\"2\"";
    // The expected root-close byte of the first case is taken from the size of plain, and the cut
    // case expects the content to end exactly where cutAt starts.
    const std::vector<Case> cases = {
        {"an index after the root <mzML>", [&] { return plain + strayIndex; }, "xml", CheckSeverity::Error,
         "<indexList", {"after its root element <mzML> closes at byte " + std::to_string(plain.size() - 1),
                        "the element <indexList>"}},
        {"a spectrum after the root", [&] { return clean + "<spectrum index=\"3\" id=\"scan=4\"/>\n"; }, "xml",
         CheckSeverity::Error, "<spectrum index=\"3\"", {"the element <spectrum>"}},
        {"an end tag after the root", [&] { return plain + "</indexedmzML>\n"; }, "xml", CheckSeverity::Error,
         "</indexedmzML>", {"the end tag </indexedmzML>"}},
        {"text after the root", [&] { return clean + "junk\n"; }, "xml", CheckSeverity::Error, "junk",
         {"the text \"junk\" (4 bytes)"}},
        {"a < in an attribute value",
         [] {
             std::string body = mzmlBody();
             // The first version="1" gets a raw '<' inside its quotes, which is not allowed in
             // XML, and the error is placed at the <software> start tag that holds it.
             replaceNth(body, "version=\"1\"", "version=\"1<2\"");
             return indexed(body);
         },
         "xml", CheckSeverity::Error, "<software id=\"sw\"", {"the attribute version of <software>", "'<'"}},
        {"a document cut between two spectra", [&] { return clean.substr(0, clean.find(cutAt)); }, "xml",
         CheckSeverity::Error, "",
         {"the content ends at byte " + std::to_string(clean.find(cutAt)), "inside <spectrumList>",
          "<indexedmzML> never closes"}},
        {"blanks, comments holding > and instructions after the root pass",
         [&] { return clean + "<!-- a > b \" -->\n<?pi x?>\n\n"; }, "", CheckSeverity::Error, "", {}},
        {"a comment holding > inside the document passes",
         [] {
             std::string body = mzmlBody();
             // The comment holds both '>' and a lone '"', so the scanner must end a comment only
             // at "-->", not at a '>' or inside an apparent quoted value.
             replaceNth(body, "<run ", "<!-- spectra > 0, \"quoted -->\n<run ");
             return indexed(body);
         },
         "", CheckSeverity::Error, "", {}},
    };
    expectCases(cases, "doc.mzML");
}

TEST(FileCheckStrict, ATrailingGzipMemberOfJunkIsContentAfterTheRoot) {
    ScratchDir dir("check");
    const std::string doc = cleanMzml();
    // One junk member holds bytes that are no XML, the other what looks like a second root; both
    // count as content after the root.
    for (const std::string& junk : {std::string("\x01\x02 junk"), std::string("<mzML>")}) {
        // The two members together make a file of two gzip members holding the document followed
        // by the junk.
        const CheckReport r = checkFile(dir.write("junk.mzML.gz", gzipMember(doc) + gzipMember(junk)));
        EXPECT_EQ(r.count("gzip members"), 2);
        const CheckProblem* p = findWith(r, "xml", {"after its root element <indexedmzML>"});
        ASSERT_NE(p, nullptr) << describe(r);
        // Offsets count bytes of the decompressed content, so the junk begins at doc.size(), the
        // first byte the second member yields.
        EXPECT_EQ(p->offset, static_cast<std::int64_t>(doc.size())) << describe(r);
    }
    // A trailing member of blanks holds nothing.
    const CheckReport blanks = checkFile(dir.write("blanks.mzML.gz", gzipMember(doc) + gzipMember("\n \n")));
    EXPECT_TRUE(blanks.problems.empty()) << describe(blanks);
}

TEST(FileCheckStrict, OffsetsIntoTheBlanksBeforeTheirElementAreWarningsWithTheDistance) {
    // Wraps an index edit into a document builder, so each case's edit is applied to freshly
    // computed offsets of the unedited body.
    auto withIndexEdit = [](Edit edit) { return [edit] { return indexed(mzmlBody(), edit); }; };
    const std::vector<Case> cases = {
        {"a spectrum entry at the newline after </spectrum>", withIndexEdit(shiftEntry("scan=2", -1)), "index-entry",
         CheckSeverity::Warning, "<offset idRef=\"scan=2\">", {"1 byte before the element"}},
        {"the first spectrum's entry at the newline after <spectrumList>", withIndexEdit(shiftEntry("scan=1", -1)),
         "index-entry", CheckSeverity::Warning, "<offset idRef=\"scan=1\">", {"1 byte before the element"}},
        {"the indexListOffset at the newline after </mzML>",
         [] {
             const std::string body = mzmlBody();
             // indexed places the indexList right after the body, so the offset body.size() - 1 is
             // the body's last byte, one byte before the indexList.
             return indexed(body, indexListOffset(std::to_string(body.size() - 1)));
         },
         "index-offset", CheckSeverity::Warning, "", {"1 byte before the indexList at"}},
        {"an entry into the end tag before its element stays an error", withIndexEdit(shiftEntry("scan=2", -2)),
         "index-entry", CheckSeverity::Error, "<offset idRef=\"scan=2\">", {"but the element begins at"}},
        {"an entry past the start of its element stays an error", withIndexEdit(shiftEntry("scan=2", 1)),
         "index-entry", CheckSeverity::Error, "<offset idRef=\"scan=2\">", {"but the element begins at"}},
        {"an entry into a comment before its element is no blank",
         [] {
             std::string body = mzmlBody();
             // The inserted "<!-- c -->\n" is 11 bytes, 10 for the comment and 1 for its newline,
             // so an entry moved by -11 lands on the comment's '<', which is not blank.
             replaceNth(body, "<spectrum index=\"1\"", "<!-- c -->\n<spectrum index=\"1\"");
             return indexed(body, shiftEntry("scan=2", -11));
         },
         "index-entry", CheckSeverity::Error, "<offset idRef=\"scan=2\">", {"but the element begins at"}},
        {"an entry at the newline after that comment",
         [] {
             std::string body = mzmlBody();
             replaceNth(body, "<spectrum index=\"1\"", "<!-- c -->\n<spectrum index=\"1\"");
             // Moved by -1 the entry lands on the newline after that comment, a blank, so only a
             // warning is expected.
             return indexed(body, shiftEntry("scan=2", -1));
         },
         "index-entry", CheckSeverity::Warning, "<offset idRef=\"scan=2\">", {"1 byte before the element"}},
    };
    expectCases(cases, "early.mzML");

    // mzXML: the scan's entry in the indentation before it.
    const std::string head = "<?xml version=\"1.0\"?>\n<mzXML>\n<msRun scanCount=\"1\">\n  ";
    const std::string scan = "<scan num=\"1\" msLevel=\"1\" peaksCount=\"0\"><peaks precision=\"32\"/></scan>\n</msRun>\n";
    const std::string index = "<index name=\"scan\">\n<offset id=\"1\">" + std::to_string(head.size() - 2) +
                              "</offset>\n</index>\n";
    // The indexOffset points at "<index", which begins right after the scan and </msRun>, at (head
    // + scan).size().
    const std::string mzxml = head + scan + index + "<indexOffset>" + std::to_string((head + scan).size()) +
                              "</indexOffset>\n</mzXML>\n";
    expectCases({{"a scan entry in the indentation before the scan", [&] { return mzxml; }, "index-entry",
                  CheckSeverity::Warning, "", {"2 bytes before the scan at " + std::to_string(head.size())}}},
                "early.mzXML");
}

TEST(FileCheckStrict, MessagesCarryTheirNumbers) {
    // The largest int64 value: it parses, but no file content reaches it.
    const std::string huge = "9223372036854775807";
    const std::vector<Case> cases = {
        {"array length: declared and found",
         [] {
             std::string body = mzmlBody();
             // The third occurrence is changed, the one the damage test attributes to spectrum 2,
             // scan=3, so the declared 3 meets data holding 2.
             replaceNth(body, "defaultArrayLength=\"2\"", "defaultArrayLength=\"3\"", 2);
             return indexed(body);
         },
         "array-length", CheckSeverity::Error, "", {"Array lengths differ", "declares 3 values", "data hold 2"}},
        {"encoded length: declared and found",
         [] {
             std::string body = mzmlBody();
             // A "1" is put before the digits of the second encodedLength, raising the declared
             // length far above what its text holds.
             replaceNth(body, "<binaryDataArray encodedLength=\"", "<binaryDataArray encodedLength=\"1", 1);
             return indexed(body);
         },
         "encoded-length", CheckSeverity::Error, "", {"encodedLength of 1", "its text has"}},
        {"an indexListOffset of the largest int64 is beyond the content, with its size",
         [huge] { return indexed(mzmlBody(), indexListOffset(huge)); }, "index-offset", CheckSeverity::Error, "",
         {huge + ", beyond the end of the content ("}},
        {"an indexListOffset of more digits than any offset is beyond the content too",
         [] { return indexed(mzmlBody(), indexListOffset("123456789012345678901234")); }, "index-offset",
         CheckSeverity::Error, "", {"123456789012345678901234, beyond the end of the content ("}},
        {"an indexListOffset that is no number", [] { return indexed(mzmlBody(), indexListOffset("12a")); },
         "index-offset", CheckSeverity::Error, "", {"\"12a\" is not a number"}},
        {"an index entry of more digits than any offset",
         [] {
             return indexed(mzmlBody(), [](std::string& s) {
                 const std::string tag = "<offset idRef=\"scan=2\">";
                 // Twenty 9s go in front of the existing digits, giving an entry beyond the int64
                 // range.
                 s.insert(nth(s, tag) + tag.size(), "99999999999999999999");
             });
         },
         "index-entry", CheckSeverity::Error, "<offset idRef=\"scan=2\">", {"beyond the end of any file"}},
        {"bytes after the last gzip member: how many",
         [] { return gzipMember(cleanMzml()) + "junk"; }, "gzip-trailing", CheckSeverity::Warning, "",
         {"the last 4 bytes of the file"}},
        {"gzip data cut short: where the file ends",
         [] {
             const std::string gz = gzipMember(cleanMzml());
             // The gzip trailer is 8 bytes, so dropping 40 cuts into the compressed data as well
             // and the stream ends before its member is complete.
             return gz.substr(0, gz.size() - 40);
         },
         "gzip-truncated", CheckSeverity::Error, "", {"where the file ends at byte "}},
        {"a spectrum list without a count says how many it holds",
         [] {
             std::string body = mzmlBody();
             // Without its count the list is no error, only a warning that tells how many spectra
             // were found.
             replaceNth(body, "<spectrumList count=\"3\"", "<spectrumList");
             return indexed(body);
         },
         "count", CheckSeverity::Warning, "<spectrumList", {"it holds 3 spectra"}},
    };
    expectCases(cases, "numbers.mzML");
    // The content size in the message is that of the whole document.
    ScratchDir dir("check");
    // The message must give the size of the whole finished document, index included, measured
    // after the huge offset was written in.
    const std::string doc = indexed(mzmlBody(), indexListOffset(huge));
    const CheckReport r = checkFile(dir.write("huge.mzML", doc));
    EXPECT_NE(findWith(r, "index-offset", {"(" + std::to_string(doc.size()) + " bytes)"}), nullptr) << describe(r);
}

// Each value form in an mzML: the check's verdict, and what MsFileReader makes of the
// same spectrum, which must agree.
TEST(FileCheckStrict, ValuesTheReadersRefuseAreReportedWhereTheyStand) {
    // The edit made to the body, the spectrum read back through MsFileReader, and where a refused
    // value must be reported.
    struct ValueCase {
        const char* name;
        std::string replace;  // in the body
        std::string with;
        int n;                // which occurrence
        std::size_t spectrum;
        std::string at;       // the problem lies at this text of the document; "" when the value passes
        std::vector<std::string> fragments;
    };
    // The prefix ends at the opening quote of the value, so a case that appends a value and a
    // closing quote changes only the ms level value.
    const std::string ms = "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"";
    const std::string precursor = "<precursor spectrumRef=\"scan=1\"/>";
    // Builds a precursor whose selected ion holds a valid m/z and one more cvParam of the given
    // accession, name and value.
    auto ion = [](const std::string& accession, const std::string& name, const std::string& value) {
        return "<precursor spectrumRef=\"scan=1\"><selectedIonList count=\"1\"><selectedIon>"
               "<cvParam cvRef=\"MS\" accession=\"MS:1000744\" name=\"selected ion m/z\" value=\"400.5\"/>"
               "<cvParam cvRef=\"MS\" accession=\"" + accession +
               "\" name=\"" + name + "\" value=\"" + value + "\"/></selectedIon></selectedIonList></precursor>";
    };
    // Left open at value=", so cases append the value and close both the cvParam and the <scan>
    // that replaces the self-closing one.
    const std::string startTime = "<scan instrumentConfigurationRef=\"ic1\"><cvParam cvRef=\"MS\" accession=\"MS:1000016\" "
                                  "name=\"scan start time\" unitCvRef=\"UO\" unitAccession=\"UO:0000031\" "
                                  "unitName=\"minute\" value=\"";
    // The total ion current case edits the second ms level occurrence (n 1) and expects the
    // problem in spectrum 2, so spectrum 1 is the one without that level.
    const std::vector<ValueCase> cases = {
        {"ms level \"two\"", ms + "1\"", ms + "two\"", 0, 0, ms + "two", {"the ms level \"two\" of the spectrum",
                                                                        "no whole number", "bad lexical cast"}},
        {"ms level beyond an int", ms + "1\"", ms + "99999999999\"", 0, 0, ms + "99999999999",
         {"the ms level \"99999999999\""}},
        {"scan start time \"three\"", "<scan instrumentConfigurationRef=\"ic1\"/>", startTime + "three\"/></scan>", 0, 0,
         "<cvParam cvRef=\"MS\" accession=\"MS:1000016\"", {"the scan start time \"three\" of the spectrum's scan"}},
        {"selected ion m/z \"abc\"", precursor,
         "<precursor spectrumRef=\"scan=1\"><selectedIonList count=\"1\"><selectedIon><cvParam cvRef=\"MS\" "
         "accession=\"MS:1000744\" name=\"selected ion m/z\" value=\"abc\"/></selectedIon></selectedIonList></precursor>",
         0, 1, "<cvParam cvRef=\"MS\" accession=\"MS:1000744\"",
         {"the selected ion m/z \"abc\" of selected ion 1 of precursor 1", "<cvParam> of <selectedIon>"}},
        {"charge state \"x\"", precursor, ion("MS:1000041", "charge state", "x"), 0, 1,
         "<cvParam cvRef=\"MS\" accession=\"MS:1000041\"", {"the charge state \"x\""}},
        {"total ion current \"n/a\"", ms + "1\"",
         ms + "1\"/><cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" value=\"n/a\"", 1, 2,
         "<cvParam cvRef=\"MS\" accession=\"MS:1000285\"", {"the total ion current \"n/a\""}},
        // Taken as readers take them: a number with text after it, a hexadecimal level.
        {"a time with a unit word after it passes", "<scan instrumentConfigurationRef=\"ic1\"/>",
         startTime + "1.5 min\"/></scan>", 0, 0, "", {}},
        {"a hexadecimal ms level passes", ms + "1\"", ms + "0x2\"", 0, 0, "", {}},
    };
    ScratchDir dir("check");
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = mzmlBody();
        replaceNth(body, c.replace, c.with, c.n);
        const std::string doc = indexed(body);
        // The check and the reader open the same file, so the verdict and the read are about the
        // same bytes.
        const std::string path = dir.write("values.mzML", doc);
        const CheckReport r = checkFile(path);
        MsFileReader reader(path);
        if (c.at.empty()) {
            EXPECT_TRUE(r.problems.empty()) << describe(r);
            // A value the check passes must also be read without an exception, so the check is
            // never stricter than the reader.
            EXPECT_NO_THROW(reader.spectrum(c.spectrum));
            continue;
        }
        // A value the check refuses must make the reader throw on that same spectrum.
        EXPECT_THROW(reader.spectrum(c.spectrum), std::exception);
        const CheckProblem* p = findWith(r, "value", c.fragments);
        ASSERT_NE(p, nullptr) << describe(r);
        EXPECT_EQ(p->severity, CheckSeverity::Error);
        EXPECT_EQ(p->offset, static_cast<std::int64_t>(doc.find(c.at))) << describe(r);
        // The message must carry its own offset in the form "at byte N".
        EXPECT_NE(p->message.find("at byte " + std::to_string(p->offset)), std::string::npos) << p->message;
        EXPECT_EQ(p->spectrumIndex, static_cast<std::int64_t>(c.spectrum));
        // A refused value gives one problem only: no later check fails because of it.
        EXPECT_EQ(r.problems.size(), 1u) << describe(r);
    }
}

// An mzXML scan goes through the reader's own scan handler: what it refuses, and the
// values the readers convert later, are reported at the scan or its precursor.
TEST(FileCheckStrict, MzxmlScansAreCheckedAsTheReaderReadsThem) {
    const std::string peaks = base64(std::string("\x42\xc8\x00\x00\x41\x20\x00\x00", 8));  // 100, 10 big-endian
    // Scan 1 is fixed; scan 2's attributes, its precursor m/z text and its pair order vary per
    // case, with "m/z-int" as the default order.
    auto build = [&](const std::string& scan2, const std::string& precursor, const std::string& pairOrder = "m/z-int") {
        return "<?xml version=\"1.0\"?>\n<mzXML>\n<msRun scanCount=\"2\">\n"
               "<scan num=\"1\" msLevel=\"1\" peaksCount=\"1\" retentionTime=\"PT1.5S\"><peaks precision=\"32\" "
               "byteOrder=\"network\" pairOrder=\"m/z-int\">" + peaks + "</peaks></scan>\n"
               "<scan " + scan2 + "><precursorMz precursorCharge=\"2\">" + precursor + "</precursorMz>"
               "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"" + pairOrder + "\">" + peaks +
               "</peaks></scan>\n</msRun>\n</mzXML>\n";
    };
    const std::string scan2 = "num=\"2\" msLevel=\"2\" peaksCount=\"1\" retentionTime=\"PT3S\"";
    // Edits a copy of scan 2's attributes, leaving scan2 for the other cases.
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = scan2;
        replaceNth(s, what, with);
        return s;
    };
    struct MzxmlCase {
        const char* name;
        std::string doc;
        std::string code;  // "" clean
        std::string at;
        std::vector<std::string> fragments;
        bool readerFails;  // MsFileReader::spectrum(1) fails on it
    };
    // The scan number and the pair order cases are reported by the check while the reader still
    // reads spectrum 1, so readerFails is set apart from the expected code.
    const std::vector<MzxmlCase> cases = {
        {"clean", build(scan2, "400.5"), "", "", {}, false},
        {"msLevel \"two\"", build(replaced("msLevel=\"2\"", "msLevel=\"two\""), "400.5"), "value", "<scan num=\"2\"",
         {"the ms level \"two\" of the spectrum (<scan> at byte"}, true},
        {"retentionTime \"PTthreeS\"", build(replaced("PT3S", "PTthreeS"), "400.5"), "value", "<scan num=\"2\"",
         {"the scan start time \"three\""}, true},
        {"precursor m/z \"abc\"", build(scan2, "abc"), "value", "<precursorMz",
         {"the selected ion m/z \"abc\" of selected ion 1 of precursor 1 (<precursorMz> at byte"}, true},
        {"peaksCount \"many\"", build(replaced("peaksCount=\"1\"", "peaksCount=\"many\""), "400.5"), "spectrum-read",
         "<scan num=\"2\"", {"scan 2 (at byte", "bad lexical cast"}, true},
        {"a scan number beyond an int", build(replaced("num=\"2\"", "num=\"99999999999\""), "400.5"), "value",
         "<scan num=\"99999999999\"", {"the scan number in the id \"scan=99999999999\""}, false},
        {"peaks in an order the reader does not take",
         build(scan2, "400.5", "int-m/z"),
         "array-type", "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"int-m/z\"", {"Invalid pair order"},
         false},
    };
    ScratchDir dir("check");
    for (const MzxmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("scans.mzXML", c.doc);
        const CheckReport r = checkFile(path);
        // Both scans are counted in every case, so a refused value never stops the count.
        EXPECT_EQ(r.count("spectra"), 2);
        MsFileReader reader(path);
        if (c.readerFails) {
            EXPECT_THROW(reader.spectrum(1), std::exception);
        } else {
            EXPECT_NO_THROW(reader.spectrum(1));
        }
        if (c.code.empty()) {
            EXPECT_TRUE(r.problems.empty()) << describe(r);
            continue;
        }
        const CheckProblem* p = findWith(r, c.code, c.fragments);
        ASSERT_NE(p, nullptr) << describe(r);
        EXPECT_EQ(p->offset, static_cast<std::int64_t>(c.doc.find(c.at))) << describe(r);
        // Every case damages only the second scan, so each problem belongs to spectrum index 1.
        EXPECT_EQ(p->spectrumIndex, 1);
    }
}

// The verdicts on the files of testdata/: the codes of their errors and warnings.
TEST(FileCheckStrict, VerdictsOnTheTestFiles) {
    // The sets of problem codes a test file must give, split by severity.
    struct Verdict {
        const char* file;
        std::set<std::string> errors;
        std::set<std::string> warnings;
    };
    // A file can list the same code in both sets, as pyteomics-test.mzXML does with index-entry,
    // when different problems of that code differ in severity.
    const std::vector<Verdict> verdicts = {
        {"LCMS-centroided.mzML", {}, {}},
        {"FileConverter_29_output.mzML", {}, {"file-checksum", "index-offset"}},  // the offset is 1 byte early
        {"MzMLFile_6_compressed.mzML", {}, {}},
        {"MzMLFile_6_uncompressed.mzML.gz", {}, {}},
        {"Spyogenes.chrom.mzML", {"index-entry", "index-offset"}, {"file-checksum"}},
        {"MzXMLFile_1.mzXML", {}, {}},
        {"MzXMLFile_1_compressed.mzXML", {}, {}},
        {"MzXMLFile_3_64bit.mzXML", {"count"}, {}},
        // Scan 19's entry lies 2 bytes early, in the blanks: a warning now.
        {"pyteomics-test.mzXML", {"count", "file-checksum", "index-entry", "index-offset"}, {"index-entry"}},
        {"pyteomics-test.mgf", {}, {}},
        {"scans-and-titles.mgf", {}, {}},
        {"btdx/duplicate_cmpdnr.xml", {"duplicate-id"}, {}},
        {"igzip/tiny3.small.mzML.gz", {}, {}},
        {"igzip/tiny3.default.mzML.gz", {}, {}},
        {"igzip/LCMS-centroided.small.mzML.gz", {}, {}},
        {"igzip/tiny3.fewer.mzML.gz", {"count", "member-table"}, {}},
        {"igzip/tiny3.more.mzML.gz", {"count", "member-table"}, {}},
        {"terms/terms.mzML", {}, {}},
        {"ionmobility/ionmobility.mzML.gz", {}, {}},
        {"instruments/timstof-pro.mzML", {}, {}},
        {"zstd/LCMS-centroided.dict-zstd.mzML.gz", {}, {}},
    };
    for (const Verdict& v : verdicts) {
        SCOPED_TRACE(v.file);
        const CheckReport r = checkFile(kavro::testsupport::testdataPath(v.file));
        std::set<std::string> errors, warnings;
        // Problems of any severity other than Error go into the warnings set; a set keeps each
        // code once however often it occurs.
        for (const CheckProblem& p : r.problems)
            (p.severity == CheckSeverity::Error ? errors : warnings).insert(p.code);
        EXPECT_EQ(errors, v.errors) << describe(r);
        EXPECT_EQ(warnings, v.warnings) << describe(r);
    }
}
