// Row types of the compiled-in vocabulary tables (generated into cvtables.cpp by cvgen).
#pragma once
#include <cstddef>

#include "cv/CVID.hpp"

namespace kavro {
namespace cv {
namespace detail {

struct TermRow {
    CVID cvid;
    const char* accession;   // "MS:1000511"
    const char* name;        // "ms level"
    const char* definition;  // may be empty
    unsigned char obsolete;  // OBO is_obsolete flag
};

struct CVIDPair {
    CVID child;
    CVID parent;
};

struct RelationRow {
    CVID term;
    const char* relation;  // "has_units", "DRV", ...
    CVID related;
};

struct SynonymRow {
    CVID term;
    const char* synonym;
};

// Sorted by ascending CVID (term table) or by child/term; row 0 is CVID_Unknown.
extern const TermRow termTable[];
extern const std::size_t termTableSize;
extern const CVIDPair isATable[];
extern const std::size_t isATableSize;
extern const CVIDPair partOfTable[];
extern const std::size_t partOfTableSize;
extern const RelationRow relationTable[];
extern const std::size_t relationTableSize;
extern const SynonymRow synonymTable[];
extern const std::size_t synonymTableSize;
// The imaging vocabulary (IMS) in the same shapes and orders, without a CVID_Unknown row;
// its terms have enumerators in CVID.hpp like the others.
extern const TermRow imsTermTable[];
extern const std::size_t imsTermTableSize;
extern const CVIDPair imsIsATable[];
extern const std::size_t imsIsATableSize;
extern const CVIDPair imsPartOfTable[];
extern const std::size_t imsPartOfTableSize;
extern const RelationRow imsRelationTable[];
extern const std::size_t imsRelationTableSize;
extern const SynonymRow imsSynonymTable[];
extern const std::size_t imsSynonymTableSize;
// "MS", "UO", "UNIMOD", "BTO", "IMS": the prefixes in CVID order.
extern const char* const prefixTable[];
extern const std::size_t prefixTableSize;

// The supplement (cvsupplement.cpp): MS terms of a newer PSI-MS release whose accessions
// the tables above lack, in the same shapes and orders, without a CVID_Unknown row. Their
// CVIDs are formed like every other (the accession's number) and have no enumerator.
extern const TermRow supplementTermTable[];
extern const std::size_t supplementTermTableSize;
extern const CVIDPair supplementIsATable[];
extern const std::size_t supplementIsATableSize;
extern const CVIDPair supplementPartOfTable[];
extern const std::size_t supplementPartOfTableSize;
extern const RelationRow supplementRelationTable[];
extern const std::size_t supplementRelationTableSize;
extern const SynonymRow supplementSynonymTable[];
extern const std::size_t supplementSynonymTableSize;

struct NameRow {
    CVID term;
    const char* name;
};

// MS terms of the tables above that the newer release names otherwise, with the newer
// name, sorted by CVID (a last {CVID_Unknown, nullptr} row ends it, not counted in the size).
extern const NameRow supplementRenameTable[];
extern const std::size_t supplementRenameTableSize;

}  // namespace detail
}  // namespace cv
}  // namespace kavro
