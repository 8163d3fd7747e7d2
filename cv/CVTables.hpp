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
extern const char* const prefixTable[];
extern const std::size_t prefixTableSize;

}  // namespace detail
}  // namespace cv
}  // namespace kavro
