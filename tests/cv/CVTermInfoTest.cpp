/*
 * Tests the vocabulary lookup: termRecord by accession text and by CVID, the errors for text it
 * cannot split or parse, the special CVID_Unknown record, is_a descent, the ascending allCVIDs
 * list, the row counts of the generated tables in kavro::cv::detail, ontology descriptions and the
 * enumerators of terms the library names. Several counts are grouped by a prefix index computed
 * locally from the CVID's value.
 */
#include <algorithm>
#include <map>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include "cv/CVTables.hpp"
#include "cv/CVTermInfo.hpp"

using namespace kavro::cv;

namespace {

// Prefix index as the CVID's value divided by 100000000: 1000511 gives 0 (MS), 100000010 gives 1
// (UO), 200000001 gives 2 (UNIMOD), 300000000 gives 3 (BTO); CVID_Unknown, which is -1 in the
// cases below, gives -1.
int prefixOf(CVID id) { return id < 0 ? -1 : static_cast<int>(id / 100000000); }

}  // namespace

// The cases pin the parser's tolerance: text after the digits is ignored, a blank after the colon
// is accepted, the prefix is case sensitive, and an unknown prefix yields the unknown record
// without the number being examined. The BTO root and mzXML names are taken from the CVID lookup,
// so those cases only check that both routes agree.
TEST(CVTermInfo, AccessionLookup) {
    struct Case {
        const char* accession;
        int cvid;
        const char* name;
    };
    const Case cases[] = {
        {"MS:1000511", 1000511, "ms level"},
        {"UO:0000010", 100000010, "second"},
        {"UNIMOD:1", 200000001, "Acetyl"},
        {"UNIMOD:0", 200000000, "unimod root node"},
        {"BTO:0000000", 300000000, termRecord(static_cast<CVID>(300000000)).name.c_str()},
        {"MS:1000511x", 1000511, "ms level"},          // trailing text ignored
        {"MS: 1000511", 1000511, "ms level"},          // leading blank accepted
        {"ms:1000511", -1, "CVID_Unknown"},            // prefixes are case sensitive
        {"XX:1000511", -1, "CVID_Unknown"},
        {"PATO:abc", -1, "CVID_Unknown"},              // unknown prefix: number not examined
        {"MS:1000615", 1000615, "kavro"},
        {"MS:1000566", 1000566, termRecord(MS_ISB_mzXML_file).name.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accession);
        const CVTermRecord& r = termRecord(c.accession);
        EXPECT_EQ(r.cvid, c.cvid);
        EXPECT_EQ(r.name, c.name);
    }
    // The BTO root's accession comes back with its zero padding, not as "BTO:0".
    EXPECT_EQ(termRecord("BTO:0000000").accession, "BTO:0000000");
}

// Two kinds of failure: text that does not split into one prefix and one number ("MS:1:2" has two
// colons) throws std::runtime_error with the quoted id, while a known prefix with a number that is
// not digits, is empty or overflows throws boost::bad_lexical_cast. "PATO:abc" above returns no
// error because its prefix is unknown.
TEST(CVTermInfo, AccessionErrors) {
    for (const char* text : {"MS", "", "MS:1:2", "::"}) {
        SCOPED_TRACE(text);
        try {
            termRecord(std::string(text));
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("[cvinfo] Error splitting id \"") + text +
                                                 "\" into prefix and numeric components");
        }
    }
    for (const char* text : {"MS:abc", "UO:", "MS:99999999999999999999999"}) {
        SCOPED_TRACE(text);
        try {
            termRecord(std::string(text));
            FAIL() << "no exception";
        } catch (const boost::bad_lexical_cast& e) {
            EXPECT_STREQ(e.what(), "bad cast");
        }
    }
}

// A CVID with no row gives an empty record whose cvid is CVID_Unknown, whereas CVID_Unknown itself
// has a filled record: a placeholder accession, one synonym and one relation pointing back to
// CVID_Unknown.
TEST(CVTermInfo, UnknownAndSpecialRecords) {
    const CVTermRecord& missing = termRecord(static_cast<CVID>(99999999));
    EXPECT_EQ(missing.cvid, CVID_Unknown);
    EXPECT_TRUE(missing.name.empty());
    EXPECT_TRUE(missing.relations.empty());

    const CVTermRecord& unknown = termRecord(CVID_Unknown);
    EXPECT_EQ(unknown.accession, "??:0000000");
    EXPECT_EQ(unknown.name, "CVID_Unknown");
    EXPECT_EQ(unknown.definition, "CVID_Unknown");
    ASSERT_EQ(unknown.synonyms.size(), 1u);
    EXPECT_EQ(unknown.synonyms[0], "Unknown");
    ASSERT_EQ(unknown.relations.count("Unknown"), 1u);
    EXPECT_EQ(unknown.relations.find("Unknown")->second, CVID_Unknown);
}

// Synonyms and has_units targets keep their stored order (second before minute); a has_regexp
// target is a term whose name is the regular expression itself.
TEST(CVTermInfo, RecordContents) {
    const CVTermRecord& mz = termRecord(MS_m_z);
    EXPECT_EQ(mz.accession, "MS:1000040");
    EXPECT_EQ(mz.synonyms, (std::vector<std::string>{"mass-to-charge ratio", "Th", "thomson"}));
    EXPECT_EQ(termRecord(static_cast<CVID>(1000070)).synonyms.at(0), "APCI");

    const CVTermRecord& sst = termRecord(MS_scan_start_time);
    auto units = sst.relations.equal_range("has_units");
    std::vector<CVID> u;
    for (auto it = units.first; it != units.second; ++it) u.push_back(it->second);
    EXPECT_EQ(u, (std::vector<CVID>{UO_second, UO_minute}));

    const CVTermRecord& trypsin = termRecord("MS:1001251");
    ASSERT_EQ(trypsin.relations.count("has_regexp"), 1u);
    EXPECT_EQ(termRecord(trypsin.relations.find("has_regexp")->second).name, "(?<=[KR])(?!P)");

    EXPECT_EQ(termRecord(MS_kavro).synonyms, (std::vector<std::string>{"kavro library"}));
    EXPECT_TRUE(termRecord(MS_second).obsolete);
    EXPECT_FALSE(termRecord(UO_second).obsolete);
    // Quotes inside a definition are unescaped.
    EXPECT_EQ(termRecord(MS_ms_level).definition.find('\\'), std::string::npos);
}

// Descent is reflexive, even for a CVID without a record, and follows only is_a links.
TEST(CVTermInfo, IsDescendantOf) {
    EXPECT_TRUE(isDescendantOf(MS_Thermo_nativeID_format, MS_native_spectrum_identifier_format));
    EXPECT_TRUE(isDescendantOf(MS_ms_level, MS_ms_level));
    EXPECT_TRUE(isDescendantOf(static_cast<CVID>(99999999), static_cast<CVID>(99999999)));
    EXPECT_FALSE(isDescendantOf(MS_native_spectrum_identifier_format, MS_Thermo_nativeID_format));
    // MS:1000002 "sample name" is only part_of purgatory: part_of is never followed.
    const CVTermRecord& sampleName = termRecord("MS:1000002");
    ASSERT_EQ(sampleName.partOfParents, std::vector<CVID>{MS_purgatory});
    EXPECT_FALSE(isDescendantOf(sampleName.cvid, MS_purgatory));
    EXPECT_TRUE(isDescendantOf(UO_second, UO_unit));
}

// 6311 is 1 for CVID_Unknown plus 1438 MS, 271 UO, 594 UNIMOD and 4007 BTO; CVID_Unknown sorts
// first as the only negative id, then the MS root at 0. adjacent_find finding nothing means no id
// repeats.
TEST(CVTermInfo, AllCVIDsAscending) {
    const std::vector<CVID>& ids = allCVIDs();
    ASSERT_EQ(ids.size(), 6311u);  // 1 + 1438 MS + 271 UO + 594 UNIMOD + 4007 BTO
    EXPECT_EQ(ids[0], CVID_Unknown);
    EXPECT_EQ(ids[1], static_cast<CVID>(0));
    EXPECT_EQ(termRecord(ids[1]).name, "Proteomics Standards Initiative Mass Spectrometry Vocabularies");
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// Row counts per ontology and relation; BTO numbers are those of the shipped files.
TEST(CVTermInfo, TableCounts) {
    using namespace kavro::cv::detail;
    // The -1 bucket holds the single CVID_Unknown row; obsolete rows occur only under MS.
    std::map<int, int> rows, obsolete;
    for (std::size_t i = 0; i < termTableSize; ++i) {
        ++rows[prefixOf(termTable[i].cvid)];
        if (termTable[i].obsolete) ++obsolete[prefixOf(termTable[i].cvid)];
    }
    EXPECT_EQ(rows, (std::map<int, int>{{-1, 1}, {0, 1438}, {1, 271}, {2, 594}, {3, 4007}}));
    EXPECT_EQ(obsolete, (std::map<int, int>{{0, 53}}));
    // BTO numbering has gaps: 4007 rows end at BTO:0004024.
    EXPECT_EQ(termTable[termTableSize - 1].cvid, static_cast<CVID>(300004024));

    std::map<int, int> isA, partOf;
    for (std::size_t i = 0; i < isATableSize; ++i) ++isA[prefixOf(isATable[i].child)];
    for (std::size_t i = 0; i < partOfTableSize; ++i) ++partOf[prefixOf(partOfTable[i].child)];
    // UO has 278 is_a lines; two belong to relation type stanzas, not to terms.
    EXPECT_EQ(isA, (std::map<int, int>{{0, 1548}, {1, 276}, {2, 593}, {3, 2896}}));
    EXPECT_EQ(partOf, (std::map<int, int>{{0, 113}, {3, 1284}}));

    std::map<std::string, int> relations;
    for (std::size_t i = 0; i < relationTableSize; ++i) ++relations[relationTable[i].relation];
    EXPECT_EQ(relations, (std::map<std::string, int>{{"DRV", 592}, {"REL", 56}, {"has_regexp", 14},
                                                     {"has_units", 128}, {"unit_of", 80}, {"Unknown", 1}}));
    // Only the order by term is checked; rows of one term may be in any order among themselves.
    EXPECT_TRUE(std::is_sorted(relationTable, relationTable + relationTableSize,
                               [](const RelationRow& a, const RelationRow& b) { return a.term < b.term; }));

    std::map<int, int> synonyms;
    for (std::size_t i = 0; i < synonymTableSize; ++i) ++synonyms[prefixOf(synonymTable[i].term)];
    // UO: 203 EXACT synonym lines, one of which belongs to a relation type stanza.
    EXPECT_EQ(synonyms, (std::map<int, int>{{-1, 1}, {0, 156}, {1, 202}}));
    // The CVID_Unknown row comes first in the synonym table as well.
    EXPECT_EQ(synonymTable[0].term, CVID_Unknown);

    // Every related term is in the table (PATO targets of unit_of map to CVID_Unknown),
    // except a few BTO targets that the shipped BTO file names without defining.
    for (std::size_t i = 0; i < relationTableSize; ++i) {
        // A target passes when its record's cvid equals it, that is when a row exists; PATO
        // targets are stored as CVID_Unknown, whose record also has that cvid, so they pass too.
        // BTO rows are skipped.
        if (prefixOf(relationTable[i].term) == 3) continue;
        EXPECT_EQ(termRecord(relationTable[i].related).cvid, relationTable[i].related);
    }
    for (std::size_t i = 0; i < isATableSize; ++i) {
        if (prefixOf(isATable[i].child) == 3) continue;
        EXPECT_EQ(termRecord(isATable[i].parent).cvid, isATable[i].parent);
    }
}

// BTO has an id and version but an empty URI and full name; an unknown prefix yields an empty
// description. The standard list holds MS then UO, equal to their descriptions.
TEST(CVTermInfo, Descriptions) {
    const CV& ms = cvDescription("MS");
    EXPECT_EQ(ms.id, "MS");
    EXPECT_EQ(ms.fullName, "Proteomics Standards Initiative Mass Spectrometry Ontology");
    EXPECT_EQ(ms.version, "2.30.0");
    EXPECT_EQ(ms.URI.substr(0, 7), "http://");
    EXPECT_NE(ms.URI.find("/*checkout*/psidev/psi/psi-ms/mzML/controlledVocabulary/psi-ms.obo"),
              std::string::npos);
    const CV& uo = cvDescription("UO");
    EXPECT_EQ(uo.fullName, "Unit Ontology");
    EXPECT_EQ(uo.version, "18:12:2009");
    EXPECT_NE(uo.URI.find("/*checkout*/obo/obo/ontology/phenotype/unit.obo"), std::string::npos);

    const CV& bto = cvDescription("BTO");
    EXPECT_EQ(bto.id, "BTO");
    EXPECT_EQ(bto.version, "21:05:2009");
    EXPECT_TRUE(bto.URI.empty() && bto.fullName.empty());
    EXPECT_EQ(cvDescription("UNIMOD").version, "19:11:2008");
    EXPECT_TRUE(cvDescription("XYZ").empty());

    std::vector<CV> list = standardCVList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], ms);
    EXPECT_EQ(list[1], uo);
}

TEST(CVTermInfo, EnumeratorsOfTermsTheLibraryUses) {
    struct Case { CVID id; const char* accession; };
    const Case cases[] = {
        {MS_ionization_type, "MS:1000008"}, {MS_peak_intensity, "MS:1000042"},
        {MS_consecutive_reaction_monitoring, "MS:1000244"}, {MS_spectrum_title, "MS:1000796"},
        {MS_32_bit_float, "MS:1000521"}, {MS_SHA_1, "MS:1000569"}, {MS_kavro, "MS:1000615"},
        {MS_Conversion_to_mzML, "MS:1000544"}, {UO_electronvolt, "UO:0000266"}, {UO_pi, "UO:0000188"},
        {MS_Agilent_MassHunter_nativeID_format, "MS:1001508"}, {MS_isoelectric_point, "MS:1000862"},
    };
    // Each enumerator's value must resolve to the accession it is named after.
    for (const Case& c : cases) EXPECT_EQ(termRecord(c.id).accession, c.accession);
}
