#include "cv/CVTermInfo.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <boost/lexical_cast.hpp>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTables.hpp"

namespace kavro {
namespace cv {

namespace {

// The conversion error of an accession's number part: a bad_lexical_cast whose
// message is the short "bad cast".
struct AccessionCastError : boost::bad_lexical_cast {
    const char* what() const noexcept override { return "bad cast"; }
};

struct Tables {
    std::unordered_map<CVID, CVTermRecord> records;  // hashed: looked up for every cvParam read
    std::vector<CVID> cvids;
    std::map<std::string, CV> cvs;

    Tables() {
        using namespace detail;
        cvids.reserve(termTableSize);
        for (std::size_t i = 0; i < termTableSize; ++i) {
            const TermRow& row = termTable[i];
            CVTermRecord& r = records[row.cvid];
            r.cvid = row.cvid;
            r.accession = row.accession;
            r.name = row.name;
            r.definition = row.definition;
            r.obsolete = row.obsolete != 0;
            cvids.push_back(row.cvid);
        }
        for (std::size_t i = 0; i < isATableSize; ++i)
            records[isATable[i].child].isAParents.push_back(isATable[i].parent);
        for (std::size_t i = 0; i < partOfTableSize; ++i)
            records[partOfTable[i].child].partOfParents.push_back(partOfTable[i].parent);
        for (std::size_t i = 0; i < relationTableSize; ++i)
            records[relationTable[i].term].relations.emplace(relationTable[i].relation,
                                                              relationTable[i].related);
        for (std::size_t i = 0; i < synonymTableSize; ++i)
            records[synonymTable[i].term].synonyms.emplace_back(synonymTable[i].synonym);

        cvs["MS"] = CV{"MS",
                       "http://psidev.cvs.sourceforge.net/*checkout*/psidev/psi/psi-ms/mzML/"
                       "controlledVocabulary/psi-ms.obo",
                       "Proteomics Standards Initiative Mass Spectrometry Ontology", "2.30.0"};
        cvs["UO"] = CV{"UO",
                       "http://obo.cvs.sourceforge.net/*checkout*/obo/obo/ontology/phenotype/unit.obo",
                       "Unit Ontology", "18:12:2009"};
        cvs["UNIMOD"] = CV{"UNIMOD", "", "", "19:11:2008"};
        cvs["BTO"] = CV{"BTO", "", "", "21:05:2009"};
    }
};

// The supplementary rows: MS terms of a newer release whose accessions the 2.30 rows lack
// (cvgen leaves out the others). A map of their own, so that the 2.30 map, its bucket
// layout and its look-ups stay as they were; it is built at the first look-up that the
// 2.30 map cannot answer.
struct Supplement {
    std::unordered_map<CVID, CVTermRecord> records;
    std::vector<CVID> cvids;

    Supplement() {
        using namespace detail;
        cvids.reserve(supplementTermTableSize);
        for (std::size_t i = 0; i < supplementTermTableSize; ++i) {
            const TermRow& row = supplementTermTable[i];
            CVTermRecord& r = records[row.cvid];
            r.cvid = row.cvid;
            r.accession = row.accession;
            r.name = row.name;
            r.definition = row.definition;
            r.obsolete = row.obsolete != 0;
            cvids.push_back(row.cvid);
        }
        for (std::size_t i = 0; i < supplementIsATableSize; ++i)
            records[supplementIsATable[i].child].isAParents.push_back(supplementIsATable[i].parent);
        for (std::size_t i = 0; i < supplementPartOfTableSize; ++i)
            records[supplementPartOfTable[i].child].partOfParents.push_back(supplementPartOfTable[i].parent);
        for (std::size_t i = 0; i < supplementRelationTableSize; ++i)
            records[supplementRelationTable[i].term].relations.emplace(supplementRelationTable[i].relation,
                                                                        supplementRelationTable[i].related);
        for (std::size_t i = 0; i < supplementSynonymTableSize; ++i)
            records[supplementSynonymTable[i].term].synonyms.emplace_back(supplementSynonymTable[i].synonym);
    }
};

// Built on first use; function-local statics are initialised once, thread-safely.
const Tables& tables() {
    static const Tables t;
    return t;
}

const Supplement& supplement() {
    static const Supplement s;
    return s;
}

// The record of cvid: the 2.30 row, else the supplementary one, else null.
const CVTermRecord* find(CVID cvid) {
    const Tables& t = tables();
    auto it = t.records.find(cvid);
    if (it != t.records.end()) return &it->second;
    const Supplement& s = supplement();
    auto newer = s.records.find(cvid);
    return newer == s.records.end() ? nullptr : &newer->second;
}

const CVTermRecord& emptyRecord() {
    static const CVTermRecord r;
    return r;
}

bool descends(CVID child, CVID ancestor) {
    if (child == ancestor) return true;
    const CVTermRecord* r = find(child);
    if (!r) return false;
    for (CVID parent : r->isAParents) {
        if (descends(parent, ancestor)) return true;
    }
    return false;
}

}  // namespace

int prefixIndex(std::string_view prefix) {
    for (std::size_t i = 0; i < detail::prefixTableSize; ++i)
        if (prefix == detail::prefixTable[i]) return static_cast<int>(i);
    return -1;
}

const CVTermRecord& termRecord(CVID cvid) {
    const CVTermRecord* r = find(cvid);
    return r ? *r : emptyRecord();
}

const CVTermRecord& termRecord(const std::string& accession) {
    auto colon = accession.find(':');
    if (colon == std::string::npos || accession.find(':', colon + 1) != std::string::npos) {
        throw std::runtime_error("[cvinfo] Error splitting id \"" + accession +
                                 "\" into prefix and numeric components");
    }
    const int index = prefixIndex(std::string_view(accession).substr(0, colon));
    if (index < 0) return termRecord(CVID_Unknown);

    const std::string number = accession.substr(colon + 1);
    const char* begin = number.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(begin, &end, 10);
    if (end == begin || errno == ERANGE) throw AccessionCastError();

    if (n > 0x7fffffffUL) return emptyRecord();
    const std::int64_t value = cvidValue(index, static_cast<std::int64_t>(n));
    if (value > 0x7fffffff) return emptyRecord();
    return termRecord(static_cast<CVID>(value));
}

bool isDescendantOf(CVID child, CVID ancestor) {
    return descends(child, ancestor);
}

const std::vector<CVID>& allCVIDs() { return tables().cvids; }

const std::vector<CVID>& supplementCVIDs() { return supplement().cvids; }

const CV& cvDescription(const std::string& prefix) {
    static const CV empty;
    const Tables& t = tables();
    auto it = t.cvs.find(prefix);
    return it == t.cvs.end() ? empty : it->second;
}

std::vector<CV> standardCVList() {
    return {cvDescription("MS"), cvDescription("UO")};
}

}  // namespace cv
}  // namespace kavro
