// checkFile on a small indexedmzML written here (three spectra, one chromatogram, a
// referenced param group, a trailing index and a true fileChecksum) and on damaged
// variants of it, each expecting its problem code and where it lies; gzip copies with
// damaged members; a small mzXML; an MGF with a broken spectrum.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "summary/check/FileCheck.hpp"
#include "tests/summary/check/CheckFixtures.hpp"
#include "tests/support/Encodings.hpp"
#include "tests/support/Files.hpp"

using namespace kavro::summary;
using kavro::testsupport::base64;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::zlibCompress;

using namespace kavro::testsupport::checkfixtures;

// The plain file and its gzip copy must give the same counts, and "content bytes" is the size of
// the decompressed document in both.
TEST(FileCheck, CleanFilesReportNoProblemsAndCountWhatWasChecked) {
    ScratchDir dir("check");
    const std::string doc = cleanMzml();
    for (const std::string& path : {dir.write("clean.mzML", doc), dir.writeGz("clean.mzML.gz", doc)}) {
        const CheckReport r = checkFile(path);
        EXPECT_TRUE(r.problems.empty()) << path << "\n" << describe(r);
        EXPECT_EQ(r.format, "mzML");
        EXPECT_EQ(r.count("spectra"), 3);
        EXPECT_EQ(r.count("chromatograms"), 1);
        EXPECT_EQ(r.count("binary arrays"), 8);
        EXPECT_EQ(r.count("index entries"), 4);
        EXPECT_EQ(r.count("checksums"), 1);
        // At least 8: more references may be counted, never fewer.
        EXPECT_GE(r.count("references"), 8);
        EXPECT_EQ(r.count("content bytes"), static_cast<std::int64_t>(doc.size()));
        // The gzip flag is expected exactly when the path ends in ".gz".
        EXPECT_EQ(r.gzip, path.size() > 3 && path.substr(path.size() - 3) == ".gz");
        if (r.gzip) {
            EXPECT_EQ(r.count("gzip members"), 1);
        }
    }
}

// A damaged variant: `body` edits the document before its index and checksum are
// written, `index` the index before the checksum, `whole` the finished text; the problem
// is expected at the offset of the n-th `at` in the finished text (no offset check when
// `at` is empty).
struct DamageCase {
    // Expected holds the code, the severity, the spectrum index and the spectrum id; -1 and ""
    // stand for problems tied to no spectrum.
    const char* name;
    Edit body;
    Edit index;
    Edit whole;
    Expected expected;
    std::string at;
    int nthAt;
};

TEST(FileCheck, EachDamageIsReportedWithItsCodeAndPlace) {
    const std::string bad = "MS:9999999";
    // In the duplicate id case scan=3 becomes scan=2, so the problem lies at the third "<spectrum
    // " (nthAt 2), with index 2 and id scan=2.
    const std::vector<DamageCase> cases = {
        {"spectrum count", [](std::string& s) { replaceNth(s, "<spectrumList count=\"3\"", "<spectrumList count=\"4\""); },
         nullptr, nullptr, {"count", CheckSeverity::Error, -1, ""}, "<spectrumList", 0},
        {"chromatogram count",
         [](std::string& s) { replaceNth(s, "<chromatogramList count=\"1\"", "<chromatogramList count=\"0\""); }, nullptr, nullptr,
         {"count", CheckSeverity::Error, -1, ""}, "<chromatogramList", 0},
        {"duplicate id", [](std::string& s) { replaceNth(s, "id=\"scan=3\"", "id=\"scan=2\""); }, nullptr, nullptr,
         {"duplicate-id", CheckSeverity::Error, 2, "scan=2"}, "<spectrum ", 2},
        {"index attribute", [](std::string& s) { replaceNth(s, "index=\"2\"", "index=\"7\""); }, nullptr, nullptr,
         {"spectrum-index", CheckSeverity::Error, 2, "scan=3"}, "<spectrum ", 2},
        {"dangling list dataProcessingRef",
         [](std::string& s) { replaceNth(s, "defaultDataProcessingRef=\"dp1\"", "defaultDataProcessingRef=\"dp9\""); },
         nullptr, nullptr, {"dangling-ref", CheckSeverity::Error, -1, ""}, "<spectrumList", 0},
        {"dangling spectrum dataProcessingRef",
         [](std::string& s) { replaceNth(s, " dataProcessingRef=\"dp1\"", " dataProcessingRef=\"dpX\""); }, nullptr, nullptr,
         {"dangling-ref", CheckSeverity::Error, 1, "scan=2"}, "<spectrum ", 1},
        {"dangling instrumentConfigurationRef",
         [](std::string& s) { replaceNth(s, "<scan instrumentConfigurationRef=\"ic1\"", "<scan instrumentConfigurationRef=\"ic2\"", 2); },
         nullptr, nullptr, {"dangling-ref", CheckSeverity::Error, 2, "scan=3"}, "<scan ", 2},
        {"dangling sourceFileRef",
         [](std::string& s) { replaceNth(s, "defaultSourceFileRef=\"sf1\"", "defaultSourceFileRef=\"sf0\""); }, nullptr, nullptr,
         {"dangling-ref", CheckSeverity::Error, -1, ""}, "<run ", 0},
        {"dangling referenceableParamGroupRef",
         [](std::string& s) { replaceNth(s, "<scanList", "<referenceableParamGroupRef ref=\"nope\"/><scanList", 1); },
         nullptr, nullptr, {"dangling-ref", CheckSeverity::Error, 1, "scan=2"}, "<referenceableParamGroupRef ref=\"nope\"", 0},
        {"precursor of no spectrum",
         [](std::string& s) { replaceNth(s, "spectrumRef=\"scan=1\"", "spectrumRef=\"scan=77\""); }, nullptr, nullptr,
         {"precursor-ref", CheckSeverity::Warning, 1, "scan=2"}, "<precursor ", 0},
        {"index entry offset", nullptr,
         [](std::string& s) {
             // 23 is the length of "<offset idRef="scan=2">", so at is the first digit; it becomes
             // a different digit, 9 turning to 8 and any other rising by one, so the number
             // changes while its width stays the same.
             const std::size_t at = nth(s, "<offset idRef=\"scan=2\">") + 23;
             s[at] = s[at] == '9' ? '8' : static_cast<char>(s[at] + 1);
         },
         nullptr, {"index-entry", CheckSeverity::Error, 1, "scan=2"}, "<offset idRef=\"scan=2\">", 0},
        {"index entry id", nullptr, [](std::string& s) { replaceNth(s, "idRef=\"scan=3\"", "idRef=\"scan=9\""); }, nullptr,
         {"index-entry", CheckSeverity::Error, 2, "scan=3"}, "<offset idRef=\"scan=9\">", 0},
        {"indexListOffset", nullptr,
         [](std::string& s) {
             // The same one-digit change on the indexListOffset value; it is made before the
             // checksum is computed, so only index-offset is raised.
             const std::size_t at = nth(s, "<indexListOffset>") + 17;
             s[at] = s[at] == '9' ? '8' : static_cast<char>(s[at] + 1);
         },
         nullptr, {"index-offset", CheckSeverity::Error, -1, ""}, "", 0},
        {"fileChecksum", nullptr, nullptr,
         [](std::string& s) {
             // 14 is the length of "<fileChecksum>"; the first character always changes, to 'b'
             // from 'a' and to 'a' from anything else, after the checksum was written.
             const std::size_t at = nth(s, "<fileChecksum>") + 14;
             s[at] = s[at] == 'a' ? 'b' : 'a';
         },
         {"file-checksum", CheckSeverity::Error, -1, ""}, "<fileChecksum>", 0},
        {"array length", [](std::string& s) { replaceNth(s, "defaultArrayLength=\"2\"", "defaultArrayLength=\"3\"", 2); },
         nullptr, nullptr, {"array-length", CheckSeverity::Error, 2, "scan=3"}, "", 0},
        {"encoded length", [](std::string& s) { replaceNth(s, "<binaryDataArray encodedLength=\"", "<binaryDataArray encodedLength=\"1", 1); },
         nullptr, nullptr, {"encoded-length", CheckSeverity::Error, 0, "scan=1"}, "", 0},
        {"bad base64",
         [](std::string& s) {
             // 8 bytes of tag plus 2 puts at on the third character of the first binary text, and
             // '!' is no base64 character.
             const std::size_t at = nth(s, "<binary>") + 10;
             s[at] = '!';
         },
         nullptr, nullptr, {"base64", CheckSeverity::Error, 0, "scan=1"}, "", 0},
        {"unknown accession",
         [bad](std::string& s) {
             // The unknown accession goes before the second <scanList>, inside spectrum scan=2,
             // the spectrum the case expects.
             replaceNth(s, "<scanList", "<cvParam cvRef=\"MS\" accession=\"" + bad + "\" name=\"x\"/><scanList", 1);
         },
         nullptr, nullptr, {"unknown-accession", CheckSeverity::Warning, 1, "scan=2"}, "<cvParam cvRef=\"MS\" accession=\"MS:9999999\"", 0},
    };
    ScratchDir dir("check");
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = mzmlBody();
        // The three edits run in a fixed order: body, then index (inside indexed, before the
        // checksum), then the finished text.
        if (c.body) c.body(body);
        std::string doc = indexed(body, c.index);
        if (c.whole) c.whole(doc);
        const CheckReport r = checkFile(dir.write("damaged.mzML", doc));
        // Only the first problem of the expected code is examined.
        const CheckProblem* p = findProblem(r, c.expected.code);
        ASSERT_NE(p, nullptr) << describe(r);
        EXPECT_EQ(p->severity, c.expected.severity) << describe(r);
        EXPECT_EQ(p->spectrumIndex, c.expected.spectrumIndex) << describe(r);
        EXPECT_EQ(p->spectrumId, c.expected.spectrumId) << describe(r);
        if (!c.at.empty()) {
            EXPECT_EQ(p->offset, static_cast<std::int64_t>(nth(doc, c.at, c.nthAt))) << describe(r);
        }
        // One damage, one problem (a wrong count or a moved index is not also an XML fault).
        EXPECT_EQ(r.problems.size(), 1u) << describe(r);
        // hasErrors must be true exactly when the one problem is an error.
        EXPECT_EQ(r.hasErrors(), c.expected.severity == CheckSeverity::Error);
        // The check went on past the damage.
        EXPECT_EQ(r.count("spectra"), 3);
        EXPECT_EQ(r.count("chromatograms"), 1);
    }
}

TEST(FileCheck, ABrokenXmlEndsTheXmlChecksButNotTheGzipChecks) {
    ScratchDir dir("check");
    std::string doc = cleanMzml();
    // The second </spectrum> no longer matches its start tag, so the XML fails there.
    replaceNth(doc, "</spectrum>", "</spectrun>", 1);
    std::string gz = kavro::testsupport::readBytes(dir.writeGz("broken.mzML.gz", doc));
    // Byte size - 6 lies in the member's 4-byte CRC, which starts 8 bytes from the end.
    gz[gz.size() - 6] ^= 0x40;  // the CRC of the only member
    const CheckReport r = checkFile(dir.write("broken.mzML.gz", gz));
    const CheckProblem* xml = findProblem(r, "xml");
    ASSERT_NE(xml, nullptr) << describe(r);
    EXPECT_EQ(xml->offset, static_cast<std::int64_t>(nth(doc, "</spectrun>")));
    EXPECT_NE(findProblem(r, "gzip-crc"), nullptr) << describe(r);
    EXPECT_EQ(r.count("spectra"), 1);  // the second spectrum never ended
    // With the XML stopped inside the second spectrum the index is never reached, so no index
    // entry is judged.
    EXPECT_EQ(findProblem(r, "index-entry"), nullptr);
}

TEST(FileCheck, GzipDamageIsReportedPerMember) {
    ScratchDir dir("check");
    const std::string doc = cleanMzml();
    // Splitting the document in two and compressing each half gives a file of two members whose
    // concatenated content is the whole document.
    const std::string half1 = doc.substr(0, doc.size() / 2), half2 = doc.substr(doc.size() / 2);
    const std::string one = kavro::testsupport::readBytes(dir.writeGz("one.gz", doc));
    const std::string m1 = kavro::testsupport::readBytes(dir.writeGz("m1.gz", half1));
    const std::string m2 = kavro::testsupport::readBytes(dir.writeGz("m2.gz", half2));
    struct Case {
        const char* name;
        std::string bytes;
        std::string code;
        std::int64_t members;
        bool checksumVerified;  // the content came whole, so its checksum is checked
    };
    std::string crc = one, length = one, twoMembers = m1 + m2, trailing = one + "junk";
    // size - 8 is the first CRC byte and size - 1 the last byte of the stored length; m1.size() -
    // 7 is the second CRC byte of the first member.
    crc[crc.size() - 8] ^= 1;
    length[length.size() - 1] ^= 1;
    twoMembers[m1.size() - 7] ^= 4;  // CRC of the first member
    const std::vector<Case> cases = {
        {"flipped CRC", crc, "gzip-crc", 1, true},
        {"flipped length", length, "gzip-length", 1, true},
        {"truncated", one.substr(0, one.size() - 40), "gzip-truncated", 1, false},
        {"first of two members", twoMembers, "gzip-crc", 2, true},
        {"bytes after the last member", trailing, "gzip-trailing", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckReport r = checkFile(dir.write("damaged.mzML.gz", c.bytes));
        const CheckProblem* p = findProblem(r, c.code);
        ASSERT_NE(p, nullptr) << describe(r);
        EXPECT_EQ(p->severity, c.code == "gzip-trailing" ? CheckSeverity::Warning : CheckSeverity::Error);
        EXPECT_TRUE(r.gzip);
        EXPECT_EQ(r.count("gzip members"), c.members);
        // Every case but the truncated one yields the whole content, so its checksum is verified
        // even when a CRC or length is wrong.
        EXPECT_EQ(r.count("checksums"), c.checksumVerified ? 1 : 0) << describe(r);
        EXPECT_EQ(findProblem(r, "file-checksum"), nullptr) << describe(r);
        if (c.code == "gzip-truncated") {
            EXPECT_NE(findProblem(r, "xml"), nullptr) << describe(r);
        }
    }
}

TEST(FileCheck, MzxmlScanCountIndexAndSha1) {
    const std::string peaks = base64(std::string("\x42\xc8\x00\x00\x41\x20\x00\x00", 8));  // 100, 10 big-endian
    // declared sets scanCount, skew is added to scan 2's index entry, and badSha changes the first
    // digest character.
    auto build = [&](int declared, int skew, bool badSha) {
        std::string s = "<?xml version=\"1.0\"?>\n<mzXML>\n<msRun scanCount=\"" + std::to_string(declared) + "\">\n";
        std::vector<std::size_t> at;
        for (int k = 1; k <= 2; ++k) {
            // Records where each scan starts, the offset its index entry must hold.
            at.push_back(s.size());
            s += "<scan num=\"" + std::to_string(k) + "\" msLevel=\"1\" peaksCount=\"1\"><peaks precision=\"32\" "
                 "byteOrder=\"network\" pairOrder=\"m/z-int\">" + peaks + "</peaks></scan>\n";
        }
        s += "</msRun>\n";
        const std::size_t indexAt = s.size();
        s += "<index name=\"scan\">\n";
        for (int k = 1; k <= 2; ++k)
            s += "<offset id=\"" + std::to_string(k) + "\">" + std::to_string(at[k - 1] + (k == 2 ? skew : 0)) + "</offset>\n";
        s += "</index>\n<indexOffset>" + std::to_string(indexAt) + "</indexOffset>\n<sha1>";
        // The digest covers everything written up to and including the opening <sha1> tag.
        std::string digest = sha1Hex(s);
        // The first character always changes, to '1' from '0' and to '0' from anything else.
        if (badSha) digest[0] = digest[0] == '0' ? '1' : '0';
        return s + digest + "</sha1>\n</mzXML>\n";
    };
    struct Case {
        const char* name;
        std::string doc;
        std::string code;  // "" clean
    };
    const std::vector<Case> cases = {{"clean", build(2, 0, false), ""},
                                     {"scan count", build(3, 0, false), "count"},
                                     {"index offset", build(2, 5, false), "index-entry"},
                                     {"sha1", build(2, 0, true), "file-checksum"}};
    ScratchDir dir("check");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckReport r = checkFile(dir.write("small.mzXML", c.doc));
        EXPECT_EQ(r.format, "mzXML");
        EXPECT_EQ(r.count("spectra"), 2);
        EXPECT_EQ(r.count("binary arrays"), 2);
        if (c.code.empty()) {
            EXPECT_TRUE(r.problems.empty()) << describe(r);
            EXPECT_EQ(r.count("checksums"), 1);
        } else {
            // One damage gives exactly one problem, and ASSERT stops this case before indexing an
            // empty list.
            ASSERT_EQ(r.problems.size(), 1u) << describe(r);
            EXPECT_EQ(r.problems[0].code, c.code);
        }
    }
}

TEST(FileCheck, MgfGoesOnAfterABrokenSpectrum) {
    ScratchDir dir("check");
    // The second spectrum has a PEPMASS that is no number; the third after it must still be read.
    const std::string mgf =
        "BEGIN IONS\nTITLE=a\nPEPMASS=400.5\n100 10\n200 20\nEND IONS\n"
        "BEGIN IONS\nTITLE=b\nPEPMASS=x\n100 10\nEND IONS\n"
        "BEGIN IONS\nTITLE=c\nPEPMASS=500.5\n100 10\nEND IONS\n";
    const CheckReport r = checkFile(dir.write("three.mgf", mgf));
    EXPECT_EQ(r.format, "MGF");
    EXPECT_EQ(r.count("spectra"), 3);
    const CheckProblem* p = findProblem(r, "spectrum-read");
    ASSERT_NE(p, nullptr) << describe(r);
    // Spectrum indices start at 0, so 1 is the spectrum titled b.
    EXPECT_EQ(p->spectrumIndex, 1);
}

// The check reads MGF peak lines as the reader does: annotated and charge-column lines
// pass, numbers no writer writes are reported at their spectrum.
TEST(FileCheck, MgfPeakLinesAsTheReaderReadsThem) {
    ScratchDir dir("check");
    const std::string mgf =
        "BEGIN IONS\nTITLE=a\nFEATURE_ID=f1\n138.0 0.013 b1+1\n175.1 0.4\nEND IONS\n"
        "BEGIN IONS\nTITLE=b\n100 10 2+\n200 20 1\nEND IONS\n"
        "BEGIN IONS\nTITLE=c\n100 10\nnan inf\nEND IONS\n";
    // Peak lines with an annotation or a charge column pass; the "nan inf" line of spectrum 2 is
    // the only one refused.
    const CheckReport r = checkFile(dir.write("annotated.mgf", mgf));
    EXPECT_EQ(r.count("spectra"), 3);
    ASSERT_EQ(1u, r.problems.size()) << describe(r);
    EXPECT_EQ("spectrum-read", r.problems[0].code);
    EXPECT_EQ(2, r.problems[0].spectrumIndex);
    EXPECT_NE(std::string::npos, r.problems[0].message.find("Error parsing line 15, offset 142: nan inf")) << describe(r);
}

// A string array that would inflate to 41,943,040 texts where 3 are declared is an
// array-length error of its spectrum; the other spectrum is sound.
TEST(FileCheck, StringArrayBeyondItsDeclaredLength) {
    // Reads a file of the test data directory rather than a document written here.
    const CheckReport r = checkFile(std::string(KAVRO_TESTDATA_DIR) + "/string-array-nuls.mzML");
    EXPECT_EQ(r.count("spectra"), 2);
    ASSERT_EQ(1u, r.problems.size()) << describe(r);
    EXPECT_EQ("array-length", r.problems[0].code);
    EXPECT_EQ(0, r.problems[0].spectrumIndex);
    EXPECT_NE(std::string::npos, r.problems[0].message.find("Array lengths differ: declared 3, found 41943040 texts, "
                                                            "more than the 40777 bytes the string array is stored in."))
        << describe(r);
}

TEST(FileCheck, UnreadableFilesAreReportedNotThrown) {
    ScratchDir dir("check");
    // A missing file and a directory each give one problem instead of an exception.
    const CheckReport missing = checkFile(dir.file("none.mzML"));
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(missing.problems[0].code, "file-unreadable");
    const CheckReport directory = checkFile(dir.path().string());
    ASSERT_EQ(directory.problems.size(), 1u);
    EXPECT_EQ(directory.problems[0].code, "file-unreadable");
    const CheckReport empty = checkFile(dir.write("empty.mzML", ""));
    // An empty file is readable but must give at least one error.
    EXPECT_TRUE(empty.hasErrors());
}

TEST(FileCheck, CancelStopsTheCheckAndProgressReportsTheFileSize) {
    ScratchDir dir("check");
    std::string body = mzmlBody();
    std::string padding;
    while (padding.size() < 3 * (std::size_t(1) << 20)) padding += "<!-- padding between the spectra -->\n";
    body.insert(body.find("</spectrumList>"), padding);
    const std::vector<std::string> paths = {dir.write("clean.mzML", cleanMzml()), dir.write("big.mzML", indexed(body)),
                                            dir.write("three.mgf", "BEGIN IONS\nPEPMASS=400\n100 1\nEND IONS\n")};
    for (const std::string& path : paths) {
        const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(path));
        const CheckReport plain = checkFile(path);

        // A listener sees the file's size and, at the end, all of it read; the report is
        // the one without it.
        std::uint64_t lastDone = 0, total = 0;
        int calls = 0;
        // Returning true lets the check go on; the last call must report every byte of the file
        // read.
        Progress watching([&](std::uint64_t done, std::uint64_t of) {
            ++calls;
            lastDone = done;
            total = of;
            return true;
        });
        CheckOptions watched;
        watched.progress = &watching;
        const CheckReport r = checkFile(path, watched);
        // The listener must not change the report: both text and counts equal those of the plain
        // run.
        EXPECT_EQ(describe(r), describe(plain)) << path;
        EXPECT_EQ(r.checked, plain.checked) << path;
        EXPECT_GE(calls, 1) << path;
        EXPECT_EQ(total, static_cast<std::uint64_t>(size)) << path;
        EXPECT_EQ(lastDone, total) << path;

        // Cancelled before it starts: Cancelled, no report.
        Progress cancelled;
        // Cancelled before the check starts, the call throws Cancelled instead of returning a
        // report.
        cancelled.cancel();
        CheckOptions options;
        options.progress = &cancelled;
        EXPECT_THROW(checkFile(path, options), Cancelled) << path;
    }

    // Cancelled from the listener in the middle of a file of several blocks.
    int calls = 0;
    std::uint64_t seen = 0;
    // Returning false on the first call stops the check, so it is called once, at a point past 0
    // and short of the file's end.
    Progress stopping([&](std::uint64_t done, std::uint64_t) {
        ++calls;
        seen = done;
        return false;
    });
    CheckOptions options;
    options.progress = &stopping;
    EXPECT_THROW(checkFile(paths[1], options), Cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, std::filesystem::file_size(paths[1]));

    // A listener's exception passes through as it is.
    Progress throwing([](std::uint64_t, std::uint64_t) -> bool { throw std::logic_error("listener"); });
    options.progress = &throwing;
    EXPECT_THROW(checkFile(paths[1], options), std::logic_error);
}

TEST(FileCheck, ProblemsPastTheCapAreCountedNotKept) {
    // Every spectrum with the same id: one duplicate per spectrum past the first.
    std::string body = mzmlBody();
    const std::size_t at = body.find("<spectrum index=\"0\"");
    // 11 is the length of "</spectrum>"; the extra byte takes in the character after the end tag.
    const std::size_t end = body.find("</spectrum>", at) + 12;
    const std::string one = body.substr(at, end - at);
    std::string many;
    for (std::size_t k = 0; k < kMaxProblemsPerCode + 20; ++k) {
        std::string s = one;
        // Only the index attribute changes, so every copy keeps the first spectrum's id.
        replaceNth(s, "index=\"0\"", "index=\"" + std::to_string(k) + "\"");
        many += s;
    }
    // The copies replace all three original spectra.
    body.replace(at, body.find("</spectrumList>") - at, many);
    // The declared count matches the copies, so no count problem is added.
    replaceNth(body, "<spectrumList count=\"3\"", "<spectrumList count=\"" + std::to_string(kMaxProblemsPerCode + 20) + "\"");
    ScratchDir dir("check");
    const CheckReport r = checkFile(dir.write("many.mzML", indexed(body)));
    std::size_t duplicates = 0;
    for (const CheckProblem& p : r.problems) duplicates += p.code == "duplicate-id";
    EXPECT_EQ(duplicates, kMaxProblemsPerCode) << describe(r);
    // kMaxProblemsPerCode + 20 copies give one duplicate fewer than copies, so kMaxProblemsPerCode
    // + 19 duplicates; kMaxProblemsPerCode are kept and 19 only counted.
    EXPECT_EQ(r.omittedProblems, 19);
}
