// The supplementary table: MS terms of PSI-MS 4.1.257 that the 2.30 tables lack. The
// expected records below were read off cv/obo/psi-ms-4.1.257.obo by hand.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTables.hpp"
#include "cv/CVTermInfo.hpp"
#include "cv/NewerNames.hpp"

using namespace kavro::cv;

namespace {

// "MS:1001911" -> 1001911, "UO:0000028" -> 100000028, written out independently of the
// lookup under test.
CVID id(const std::string& accession) {
    const std::size_t colon = accession.find(':');
    return static_cast<CVID>(cvidValue(prefixIndex(accession.substr(0, colon)),
                                       std::atol(accession.c_str() + colon + 1)));
}

std::vector<CVID> ids(const std::vector<std::string>& accessions) {
    std::vector<CVID> out;
    for (const std::string& a : accessions) out.push_back(id(a));
    return out;
}

}  // namespace

TEST(CVSupplement, NewerTermsHaveTheirRecords) {
    struct Case {
        const char* accession;
        const char* name;
        std::vector<std::string> isA;
        std::vector<std::string> partOf;
        std::multimap<std::string, std::string> relations;  // only has_units and has_regexp are kept
        std::vector<std::string> synonyms;                  // EXACT ones only
        bool obsolete;
    };
    const Case cases[] = {
        {"MS:1001911", "Q Exactive", {"MS:1003769", "MS:1000494"}, {}, {}, {}, false},
        {"MS:1003005", "timsTOF Pro", {"MS:1003970", "MS:1003123"}, {}, {}, {}, false},
        // has_value_type is left out; has_units to a 2.30 unit and to a newer MS unit stay.
        {"MS:1002476", "ion mobility drift time", {"MS:1000455", "MS:1002892", "MS:1003254"}, {},
         {{"has_units", "UO:0000028"}}, {}, false},
        {"MS:1002815", "inverse reduced ion mobility", {"MS:1000455", "MS:1002892", "MS:1003254"}, {},
         {{"has_units", "MS:1002814"}}, {}, false},
        {"MS:1002816", "mean ion mobility array", {"MS:1002893"}, {},
         {{"has_units", "UO:0000028"}, {"has_units", "UO:0000010"}}, {}, false},
        {"MS:1003006", "mean inverse reduced ion mobility array", {"MS:1002893"}, {},
         {{"has_units", "MS:1002814"}}, {}, false},
        {"MS:1002893", "ion mobility array", {"MS:1000513"}, {}, {}, {}, false},
        {"MS:1002814", "volt-second per square centimeter", {"UO:0000000"}, {}, {}, {"Vs/cm^2"}, false},
        {"MS:1002631", "electron-transfer/higher-energy collision dissociation", {"MS:1003181"}, {}, {},
         {"EThcD"}, false},
        // The RELATED synonym "UPC2" is not an EXACT one.
        {"MS:1003790", "supercritical fluid chromatography", {"MS:1002270"}, {}, {}, {"SFC"}, false},
        {"MS:1003254", "peak attribute", {}, {"MS:1000231"}, {}, {}, false},
        {"MS:1001915", "leukocyte elastase", {"MS:1001045"}, {}, {{"has_regexp", "MS:1001957"}}, {}, false},
        {"MS:1001957", "(?<=[ALIV])(?!P)", {"MS:1001180"}, {}, {}, {}, false},  // "\!" unescaped
        {"MS:1001601", "ProteomeDiscoverer:Spectrum Files:Raw File names", {"MS:1002101"}, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accession);
        const CVTermRecord& r = termRecord(c.accession);
        EXPECT_EQ(&r, &termRecord(id(c.accession)));  // the same record by text and by CVID
        EXPECT_EQ(r.cvid, id(c.accession));
        EXPECT_EQ(r.accession, c.accession);
        EXPECT_EQ(r.name, c.name);
        EXPECT_FALSE(r.definition.empty());
        EXPECT_EQ(r.isAParents, ids(c.isA));
        EXPECT_EQ(r.partOfParents, ids(c.partOf));
        std::multimap<std::string, CVID> relations;
        for (const auto& rel : c.relations) relations.emplace(rel.first, id(rel.second));
        EXPECT_EQ(r.relations, relations);
        EXPECT_EQ(r.synonyms, c.synonyms);
        EXPECT_EQ(r.obsolete, c.obsolete);
    }
}

// An accession both releases have keeps its 2.30 record, whatever 4.1 says of it.
TEST(CVSupplement, TheTwoThirtyRowsAnswerFirst) {
    // 4.1 names it "SCIEX instrument model".
    EXPECT_EQ(termRecord("MS:1000121").name, "AB SCIEX instrument model");
    EXPECT_EQ(termRecord(MS_AB_SCIEX_instrument_model).name, "AB SCIEX instrument model");
    // 4.1 gives "number of detector counts".
    EXPECT_EQ(termRecord("MS:1000131").name, "number of counts");

    const std::vector<CVID>& newer = supplementCVIDs();
    const std::vector<CVID>& old = allCVIDs();
    ASSERT_EQ(newer.size(), 2542u);  // 3980 MS terms in 4.1.257, 1438 of them in 2.30
    EXPECT_TRUE(std::is_sorted(newer.begin(), newer.end()));
    std::vector<CVID> both;
    std::set_intersection(newer.begin(), newer.end(), old.begin(), old.end(), std::back_inserter(both));
    EXPECT_EQ(both, std::vector<CVID>{});
    for (CVID cvid : newer) {
        const CVTermRecord& r = termRecord(cvid);
        ASSERT_EQ(r.cvid, cvid);
        EXPECT_EQ(prefixOf(cvid), CVPrefix_MS) << r.accession;
        EXPECT_EQ(id(r.accession), cvid) << r.accession;
    }
}

// Counts of the rows generated from 4.1.257, taken from the file with grep and awk over
// its MS terms whose accessions 2.30 lacks.
TEST(CVSupplement, TableCounts) {
    using namespace kavro::cv::detail;
    int obsolete = 0;
    for (std::size_t i = 0; i < supplementTermTableSize; ++i) obsolete += supplementTermTable[i].obsolete;
    EXPECT_EQ(supplementTermTableSize, 2542u);
    EXPECT_EQ(obsolete, 57);
    EXPECT_EQ(supplementIsATableSize, 3143u);
    EXPECT_EQ(supplementPartOfTableSize, 90u);
    EXPECT_EQ(supplementSynonymTableSize, 112u);
    std::map<std::string, int> relations;
    for (std::size_t i = 0; i < supplementRelationTableSize; ++i) ++relations[supplementRelationTable[i].relation];
    EXPECT_EQ(relations, (std::map<std::string, int>{{"has_regexp", 47}, {"has_units", 187}}));

    // Every related term has a record, in either table, but for one unit newer than the
    // 2009 Unit Ontology: UO:0000324 "square angstrom", the unit of MS:1002954.
    std::vector<std::pair<CVID, CVID>> unresolved;
    auto check = [&](CVID from, CVID to) {
        if (termRecord(to).cvid != to) unresolved.emplace_back(from, to);
    };
    for (std::size_t i = 0; i < supplementIsATableSize; ++i) check(supplementIsATable[i].child, supplementIsATable[i].parent);
    for (std::size_t i = 0; i < supplementPartOfTableSize; ++i)
        check(supplementPartOfTable[i].child, supplementPartOfTable[i].parent);
    for (std::size_t i = 0; i < supplementRelationTableSize; ++i)
        check(supplementRelationTable[i].term, supplementRelationTable[i].related);
    EXPECT_EQ(unresolved, (std::vector<std::pair<CVID, CVID>>{{id("MS:1002954"), id("UO:0000324")}}));
}

TEST(CVSupplement, IsDescendantOfCrossesBothTables) {
    const struct {
        const char* child;
        const char* ancestor;
        bool expected;
    } cases[] = {
        {"MS:1001911", "MS:1000031", true},   // Q Exactive: instrument model, via a 2.30 vendor
        {"MS:1001911", "MS:1003761", true},   // and instrument class, via a newer one
        {"MS:1003005", "MS:1000122", true},   // timsTOF Pro: Bruker Daltonics, via timsTOF series
        {"MS:1003006", "MS:1000513", true},   // an ion mobility array is a binary data array
        {"MS:1002631", "MS:1000510", true},   // EThcD: precursor activation attribute
        {"MS:1003254", "MS:1000231", false},  // peak attribute is only part_of peak
        {"MS:1000031", "MS:1001911", false},
        {"MS:1001911", "MS:1003005", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.child) + " below " + c.ancestor);
        EXPECT_EQ(isDescendantOf(id(c.child), id(c.ancestor)), c.expected);
    }
}

TEST(CVSupplement, AccessionsInNeitherTable) {
    // Left out of the copied file (MS:1002205 .. MS:1002209), and beyond its last term.
    for (const char* accession : {"MS:1002205", "MS:4000216", "MS:9999999"}) {
        SCOPED_TRACE(accession);
        EXPECT_EQ(termRecord(accession).cvid, CVID_Unknown);
        EXPECT_TRUE(termRecord(accession).name.empty());
    }
}

// The newer release's names: its own for a newer term, the newer one for a renamed 2.30
// term, the 2.30 one otherwise; the rename table is sorted and names only 2.30 terms.
TEST(CVSupplement, NewerNames) {
    const struct {
        int cvid;
        bool onlyNewer;
        const char* name;
    } cases[] = {
        {1000121, false, "SCIEX instrument model"},  // "AB SCIEX instrument model" in 2.30
        {1000511, false, "ms level"},
        {1003293, true, "ZenoTOF 7600"},
        {1000483, false, "Thermo Fisher Scientific instrument model"},
        {1009999999, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cvid);
        const CVID cvid = static_cast<CVID>(c.cvid);
        EXPECT_EQ(c.onlyNewer, onlyInNewerRelease(cvid));
        EXPECT_EQ(c.name, newerName(cvid));
    }
    EXPECT_EQ("AB SCIEX instrument model", termRecord(static_cast<CVID>(1000121)).name);
    for (std::size_t i = 0; i < detail::supplementRenameTableSize; ++i) {
        const detail::NameRow& row = detail::supplementRenameTable[i];
        EXPECT_FALSE(termRecord(row.term).name.empty()) << row.term;
        EXPECT_NE(termRecord(row.term).name, row.name) << row.term;
        if (i > 0) {
            EXPECT_LT(detail::supplementRenameTable[i - 1].term, row.term);
        }
    }
}
