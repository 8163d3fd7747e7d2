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

// Built on first use; function-local statics are initialised once, thread-safely.
const Tables& tables() {
    static const Tables t;
    return t;
}

const CVTermRecord& emptyRecord() {
    static const CVTermRecord r;
    return r;
}

bool descends(const Tables& t, CVID child, CVID ancestor) {
    if (child == ancestor) return true;
    auto it = t.records.find(child);
    if (it == t.records.end()) return false;
    for (CVID parent : it->second.isAParents) {
        if (descends(t, parent, ancestor)) return true;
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
    const Tables& t = tables();
    auto it = t.records.find(cvid);
    return it == t.records.end() ? emptyRecord() : it->second;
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
    return descends(tables(), child, ancestor);
}

const std::vector<CVID>& allCVIDs() { return tables().cvids; }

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
