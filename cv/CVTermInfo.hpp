// Vocabulary lookups over the compiled-in term tables: the 2.30 tables, the
// supplementary one of newer MS terms and the imaging vocabulary (IMS). The tables are
// turned into maps once, at the first lookup of any kind (thread-safe), and only read
// afterwards.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "cv/CV.hpp"
#include "cv/CVID.hpp"

namespace kavro {
namespace cv {

// One vocabulary term with its relations.
struct CVTermRecord {
    CVID cvid = CVID_Unknown;
    std::string accession;                     // "MS:1000511"
    std::string name;                          // "ms level"
    std::string definition;                    // may be empty
    bool obsolete = false;                     // OBO is_obsolete flag
    std::vector<CVID> isAParents;              // direct is_a parents, table order
    std::vector<CVID> partOfParents;           // direct part_of parents, table order
    std::multimap<std::string, CVID> relations;  // other relations: name -> related term
    std::vector<std::string> synonyms;         // EXACT synonyms, table order
};

// The term's record; a CVID not in the table yields a default record.
const CVTermRecord& termRecord(CVID cvid);

// The record for an accession such as "MS:1000511". Throws util::malformed_data_error
// when the text does not split into two pieces at ':', boost::bad_lexical_cast when a
// known prefix has no number. An unknown prefix yields the CVID_Unknown row.
const CVTermRecord& termRecord(const std::string& accession);

// True when child is ancestor or reaches it along is_a links (never part_of).
bool isDescendantOf(CVID child, CVID ancestor);

// Every CVID of the 2.30 tables in table order (ascending, CVID_Unknown first).
const std::vector<CVID>& allCVIDs();

// Every CVID of the supplementary table, ascending: the MS terms of the newer PSI-MS
// release (cv/obo/psi-ms-4.1.257.obo) whose accessions the 2.30 tables lack. They have no
// enumerator; termRecord, isDescendantOf and the accession lookup answer for them like
// for any other term, after the 2.30 rows.
const std::vector<CVID>& supplementCVIDs();

// Every CVID of the imaging vocabulary (cv/obo/imagingMS.obo, IMS 1.1.0), ascending.
// termRecord, isDescendantOf and the accession lookup answer for them like for any other.
const std::vector<CVID>& imagingCVIDs();

// Description of "MS", "UO", "UNIMOD", "BTO" or "IMS"; any other prefix gives an empty CV.
const CV& cvDescription(const std::string& prefix);

// New list: copies of the MS then the UO description.
std::vector<CV> standardCVList();

}  // namespace cv
}  // namespace kavro
