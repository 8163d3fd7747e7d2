// The file check of self-indexed gzip mzML files: a member table laid out as the writer
// lays it out passes, one that the content contradicts (members after the root element,
// inside a comment, at the wrong spectrum, before the spectrum list) is an error at its
// entry, and one that readers pass over is a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "summary/check/FileCheck.hpp"
#include "tests/summary/check/CheckFixtures.hpp"
#include "tests/support/Files.hpp"
#include "tests/util/gzip/IgzipFixtures.hpp"

using namespace kavro::summary;
using namespace kavro::testsupport::checkfixtures;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::igzipfixtures::igzip;
using kavro::testsupport::igzipfixtures::Piece;

namespace {

// The fixture document in the writer's pieces: the head up to the first spectrum, each
// spectrum with its line, the rest.
struct Split {
    // Everything before the first "<spectrum " tag, which includes the spectrumList start tag.
    std::string head;
    // Each spectrum from its start tag through "</spectrum>\n".
    std::vector<std::string> spectra;
    // From "</spectrumList>" to the end.
    std::string rest;
};

Split split(const std::string& doc) {
    Split s;
    // The trailing space keeps "<spectrumList" from matching.
    std::size_t at = doc.find("<spectrum ");
    s.head = doc.substr(0, at);
    // The fixture's spectra follow one another with nothing between them, so the loop takes all
    // three and stops at "</spectrumList>".
    while (doc.compare(at, 10, "<spectrum ") == 0) {
        // 12 is the length of "</spectrum>\n", so end falls just past the newline.
        const std::size_t end = doc.find("</spectrum>\n", at) + 12;
        s.spectra.push_back(doc.substr(at, end - at));
        at = end;
    }
    s.rest = doc.substr(at);
    return s;
}

std::string withoutIndexedRoot(std::string body) {
    // With the indexedmzML start tag gone, the root is <mzML>. The body never had the closing
    // indexedmzML tag, so what is left is a whole document with no index.
    replaceNth(body, "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n", "");
    return body;
}

// A spectrum that is not the document's: the text of spectrum k with another id.
std::string fake(const std::string& spectrum, int k) {
    // Only the first id is renamed: fake(sp[2], 4) turns "scan=3" into "fake4=3", the id the
    // expected message quotes, and the index attribute is left as it was.
    std::string s = spectrum;
    replaceNth(s, " id=\"scan=", " id=\"fake" + std::to_string(k) + "=");
    return s;
}

struct Problem {
    std::string code;
    CheckSeverity severity;
    // Matched as a substring of the reported message, together with the code and severity.
    std::string fragment;  // held by its message
};

struct Case {
    const char* name;
    // Member names and contents, in file order; igzip turns them into the gzip file and its member
    // table.
    std::vector<Piece> pieces;
    std::vector<Problem> expected;  // empty: no problem at all
};

}  // namespace

TEST(FileCheckMemberTable, EntriesTheContentContradictsAreErrors) {
    // A document without a trailing index: the pieces can move its elements.
    const Split doc = split(withoutIndexedRoot(mzmlBody()));
    const std::vector<std::string>& sp = doc.spectra;
    ASSERT_EQ(sp.size(), 3u);
    // The untouched document held in a single member, so that any spectra in later members fall
    // after </mzML>.
    const std::string wholeDocument = doc.head + sp[0] + sp[1] + sp[2] + doc.rest;
    // The spectrumList start tag and its newline. Cutting it from Head and putting it at the front
    // of member "1" makes Head end before the list begins.
    const std::string listStart = doc.head.substr(doc.head.rfind("<spectrumList"));
    const std::vector<Case> cases = {
        {"laid out as the writer lays it out",
         {{"Head", doc.head}, {"1", sp[0]}, {"2", sp[1]}, {"3", sp[2]}, {"tail", doc.rest}}, {}},
        {"the document whole in Head, other spectra after the root",
         {{"Head", wholeDocument}, {"1", fake(sp[0], 1)}, {"2", fake(sp[1], 2)}, {"3", fake(sp[2], 3)}, {"tail", "\n"}},
         {{"xml", CheckSeverity::Error, "after its root element <mzML>"},
          {"member-table", CheckSeverity::Error, "entry 1 (\"1\") of the gzip member table, for spectrum 0"},
          {"member-table", CheckSeverity::Error, "after the root element, which ends at byte"}}},
        {"spectra hidden in a comment",
         {{"Head", doc.head + "<!--\n"},
          {"1", fake(sp[0], 1)},
          {"2", fake(sp[1], 2)},
          {"3", fake(sp[2], 3) + "-->\n" + sp[0] + sp[1] + sp[2]},
          {"tail", doc.rest}},
         {{"member-table", CheckSeverity::Error, "for spectrum 0 (\"scan=1\""},
          {"member-table", CheckSeverity::Error, "where no spectrum begins"}}},
        {"entries that name the wrong spectra",
         {{"Head", doc.head}, {"1", sp[0]}, {"3", sp[1]}, {"2", sp[2]}, {"tail", doc.rest}},
         {{"member-table", CheckSeverity::Error, "entry 2 (\"3\") of the gzip member table, for spectrum 1 (\"scan=2\"), "
                                                 "names a spectrum whose id does not end with the entry's number"}}},
        {"a member holding two spectra",
         {{"Head", doc.head}, {"1", sp[0]}, {"2", sp[1] + sp[2]}, {"3", fake(sp[2], 4)}, {"tail", doc.rest}},
         {{"count", CheckSeverity::Error, "declares 3 elements but holds 4"},
          {"member-table", CheckSeverity::Error, "at spectrum 3 (\"fake4=3\")"}}},
        {"a spectrum's member before the spectrum list",
         {{"Head", doc.head.substr(0, doc.head.size() - listStart.size())}, {"1", listStart + sp[0]}, {"2", sp[1]},
          {"3", sp[2]}, {"tail", doc.rest}},
         {{"member-table", CheckSeverity::Error, "the \"Head\" member of the gzip member table ends at byte"},
          {"member-table", CheckSeverity::Error, "before the spectrum list, whose start tag is at byte"}}},
        {"a member after the spectra that does not close the list",
         {{"Head", doc.head}, {"1", sp[0]}, {"2", sp[1]}, {"3", sp[2].substr(0, 20)}, {"tail", sp[2].substr(20) + doc.rest}},
         {{"member-table", CheckSeverity::Error, "the member after the spectra, begins at content byte"}}},
        {"names readers do not take",
         {{"Head", doc.head}, {"a", sp[0]}, {"b", sp[1]}, {"c", sp[2]}, {"tail", doc.rest}},
         {{"member-table", CheckSeverity::Warning, "is not in the form readers use"}}},
        {"fewer spectra than the list declares",
         {{"Head", doc.head}, {"1", sp[0]}, {"2", sp[1] + sp[2]}, {"tail", doc.rest}},
         {{"member-table", CheckSeverity::Warning, "lists 2 spectra, but the spectrum list declares 3"}}},
    };
    ScratchDir dir("check");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same file name, replacing the previous case's file.
        const CheckReport r = checkFile(dir.write("table.mzML.gz", igzip(c.pieces).bytes));
        // Every case lists each of its members in the table, so both counts equal the number of
        // pieces, even when the content contradicts the entries.
        EXPECT_EQ(r.count("gzip members"), static_cast<std::int64_t>(c.pieces.size()));
        EXPECT_EQ(r.count("member table entries"), static_cast<std::int64_t>(c.pieces.size()));
        // An empty expectation requires a report with no problems at all, warnings included.
        if (c.expected.empty()) {
            EXPECT_TRUE(r.problems.empty()) << describe(r);
            continue;
        }
        // Each expected problem must match some reported one; problems the case does not list do
        // not fail it.
        for (const Problem& e : c.expected) {
            bool found = false;
            for (const CheckProblem& p : r.problems)
                found = found || (p.code == e.code && p.severity == e.severity &&
                                  p.message.find(e.fragment) != std::string::npos);
            EXPECT_TRUE(found) << e.code << ": " << e.fragment << "\n" << describe(r);
        }
    }
}

TEST(FileCheckMemberTable, AnEntryIsReportedAtItsMember) {
    // Member "1" begins with a spectrum inside a comment; the real first spectrum follows.
    const Split doc = split(withoutIndexedRoot(mzmlBody()));
    // Member "1" names a spectrum, but the real first spectrum starts inside it after a
    // commented-out fake, so its entry and the spectrum's start disagree.
    const auto g = igzip({{"Head", doc.head + "<!--\n"},
                          {"1", fake(doc.spectra[0], 1) + "-->\n" + doc.spectra[0]},
                          {"2", doc.spectra[1]},
                          {"3", doc.spectra[2]},
                          {"tail", doc.rest}});
    ScratchDir dir("check");
    const CheckReport r = checkFile(dir.write("one.mzML.gz", g.bytes));
    // Exactly one problem: the spectra that follow sit where their entries say.
    ASSERT_EQ(r.problems.size(), 1u) << describe(r);
    const CheckProblem& p = r.problems[0];
    EXPECT_EQ(p.code, "member-table");
    // g.out[1] must be both the problem's offset and the content byte the message quotes, so the
    // problem is reported at member "1".
    EXPECT_EQ(p.offset, g.out[1]) << describe(r);
    // The problem is tied to the real first spectrum, scan=1, not to the fake one inside the
    // comment.
    EXPECT_EQ(p.spectrumIndex, 0);
    EXPECT_EQ(p.spectrumId, "scan=1");
    EXPECT_NE(p.message.find("names the member at content byte " + std::to_string(g.out[1])), std::string::npos)
        << p.message;
}
