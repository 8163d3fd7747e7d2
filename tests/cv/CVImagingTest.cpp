// The imaging vocabulary (IMS 1.1.0): every term of cv/obo/imagingMS.obo has its record,
// reached by CVID and by accession, without changing the 2.30 tables. The expected
// records were read off the OBO file by hand.
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTermInfo.hpp"

using namespace kavro::cv;

// Each case checks one term both ways: the record found by CVID must carry the expected accession,
// name and obsolete flag, and the lookup by accession text must return the very same record
// object, compared by address, not an equal copy. Where a parent is given, descent is checked
// through isDescendantOf; the prefix must be the IMS one in every case.
TEST(CVImaging, TermsHaveTheirRecords) {
    struct Case {
        CVID cvid;
        const char* accession;
        const char* name;
        bool obsolete;
        CVID isA;  // a direct is_a parent, CVID_Unknown for none
    };
    const Case cases[] = {
        {IMS_position_x, "IMS:1000050", "position x", false, IMS_spectrum_position},
        {IMS_continuous, "IMS:1000030", "continuous", false, IMS_ibd_binary_type},
        {IMS_processed, "IMS:1000031", "processed", false, IMS_ibd_binary_type},
        {IMS_pixel_size__x_, "IMS:1000046", "pixel size (x)", false, CVID_Unknown},
        {IMS_universally_unique_identifier, "IMS:1000080", "universally unique identifier", false, CVID_Unknown},
        {IMS_external_offset, "IMS:1000102", "external offset", false, CVID_Unknown},
        {static_cast<CVID>(401000141), "IMS:1000141", "32-bit integer", true, IMS_ibd_data_type},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accession);
        const CVTermRecord& byId = termRecord(c.cvid);
        EXPECT_EQ(byId.accession, c.accession);
        EXPECT_EQ(byId.name, c.name);
        EXPECT_EQ(byId.obsolete, c.obsolete);
        EXPECT_EQ(&termRecord(std::string(c.accession)), &byId);
        if (c.isA != CVID_Unknown) {
            EXPECT_TRUE(isDescendantOf(c.cvid, c.isA));
        }
        EXPECT_EQ(prefixOf(c.cvid), CVPrefix_IMS);
    }
    // Relations reach into the other vocabularies.
    EXPECT_TRUE(isDescendantOf(IMS_continuous, IMS_ibd_binary_type));
    // Position x has exactly one has_units relation, and its target is a UO term, so a relation of
    // an IMS term reaches into the unit vocabulary.
    EXPECT_EQ(termRecord(IMS_position_x).relations.count("has_units"), 1u);
    EXPECT_EQ(termRecord(IMS_position_x).relations.find("has_units")->second, UO_count);
}

// Reads the OBO file itself and keeps each line starting "id: IMS:"; substr(4) drops "id: ",
// leaving an accession such as "IMS:1000050". The compiled set must equal the file's set exactly,
// so a missing term and an extra one both fail.
TEST(CVImaging, EveryTermOfTheFileIsThereAndNoOther) {
    std::ifstream obo(KAVRO_TESTDATA_DIR "/../cv/obo/imagingMS.obo");
    ASSERT_TRUE(obo) << "cannot open imagingMS.obo";
    std::set<std::string> accessions;
    std::string line;
    while (std::getline(obo, line))
        if (line.compare(0, 8, "id: IMS:") == 0) accessions.insert(line.substr(4));
    EXPECT_EQ(accessions.size(), 182u);
    std::set<std::string> compiled;
    for (CVID id : imagingCVIDs()) {
        const CVTermRecord& r = termRecord(id);
        EXPECT_FALSE(r.name.empty()) << r.accession;
        compiled.insert(r.accession);
    }
    EXPECT_EQ(compiled, accessions);
    // The 2.30 tables do not list them.
    for (CVID id : allCVIDs()) ASSERT_NE(prefixOf(id), CVPrefix_IMS);
    EXPECT_EQ(cvDescription("IMS").version, "1.1.0");
    EXPECT_EQ(prefixIndex("IMS"), CVPrefix_IMS);
}

// An unassigned IMS number gives a record whose cvid is CVID_Unknown when looked up by text, and a
// record with an empty accession when looked up by CVID.
TEST(CVImaging, UnknownImagingNumbersHaveNoRecord) {
    EXPECT_EQ(termRecord("IMS:1999999").cvid, CVID_Unknown);
    EXPECT_TRUE(termRecord(static_cast<CVID>(cvidValue(CVPrefix_IMS, 1999999))).accession.empty());
}
