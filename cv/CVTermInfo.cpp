#include "cv/CVTermInfo.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <boost/lexical_cast.hpp>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTables.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace cv {

namespace {

// The conversion error of an accession's number part: a bad_lexical_cast whose
// message is the short "bad cast".
struct AccessionCastError : boost::bad_lexical_cast {
    const char* what() const noexcept override { return "bad cast"; }
};

// One release's rows, as cvgen writes them.
struct Rows {
    const detail::TermRow* terms;
    std::size_t termCount;
    const detail::CVIDPair* isA;
    std::size_t isACount;
    const detail::CVIDPair* partOf;
    std::size_t partOfCount;
    const detail::RelationRow* relations;
    std::size_t relationCount;
    const detail::SynonymRow* synonyms;
    std::size_t synonymCount;
};

// The records of one release's rows, hashed by CVID (looked up for every cvParam read),
// and the CVIDs in table order.
struct Records {
    std::unordered_map<CVID, CVTermRecord> records;
    std::vector<CVID> cvids;

    explicit Records(const Rows& rows) {
        cvids.reserve(rows.termCount);
        for (std::size_t i = 0; i < rows.termCount; ++i) {
            const detail::TermRow& row = rows.terms[i];
            CVTermRecord& r = records[row.cvid];
            r.cvid = row.cvid;
            r.accession = row.accession;
            r.name = row.name;
            r.definition = row.definition;
            r.obsolete = row.obsolete != 0;
            cvids.push_back(row.cvid);
        }
        for (std::size_t i = 0; i < rows.isACount; ++i)
            records[rows.isA[i].child].isAParents.push_back(rows.isA[i].parent);
        for (std::size_t i = 0; i < rows.partOfCount; ++i)
            records[rows.partOf[i].child].partOfParents.push_back(rows.partOf[i].parent);
        for (std::size_t i = 0; i < rows.relationCount; ++i)
            records[rows.relations[i].term].relations.emplace(rows.relations[i].relation, rows.relations[i].related);
        for (std::size_t i = 0; i < rows.synonymCount; ++i)
            records[rows.synonyms[i].term].synonyms.emplace_back(rows.synonyms[i].synonym);
    }
};

// The records of one prefix's numbers in a stretch short enough to hold a slot for each,
// so that the terms read with every cvParam are found by an index, not a hash.
struct Dense {
    std::int64_t first = 0;                   // CVID of slot 0
    std::vector<const CVTermRecord*> slots;  // null: no record of that number

    // Whether cvid lies in the stretch.
    bool covers(CVID cvid) const {
        return cvid >= first && static_cast<std::uint64_t>(cvid - first) < slots.size();
    }
};

// Stretches longer than this keep to the hash.
constexpr std::int64_t kDenseSpan = 1 << 16;

// The 2.30 records and the vocabularies' descriptions.
struct Tables : Records {
    std::map<std::string, CV> cvs;
    std::vector<Dense> dense;  // per prefix position

    Tables()
        : Records(Rows{detail::termTable, detail::termTableSize, detail::isATable, detail::isATableSize,
                       detail::partOfTable, detail::partOfTableSize, detail::relationTable,
                       detail::relationTableSize, detail::synonymTable, detail::synonymTableSize}) {
        // Per prefix, the stretch of kDenseSpan numbers that holds the most records.
        dense.resize(detail::prefixTableSize);
        for (std::size_t p = 0; p < dense.size(); ++p) {
            std::vector<std::int64_t> numbers;
            for (const auto& entry : records)
                if (entry.first >= 0 && prefixOf(entry.first) == static_cast<int>(p)) numbers.push_back(entry.first);
            if (numbers.empty()) continue;
            std::sort(numbers.begin(), numbers.end());
            std::size_t best = 0, bestCount = 0;
            for (std::size_t b = 0, e = 0; b < numbers.size(); ++b) {
                while (e < numbers.size() && numbers[e] - numbers[b] < kDenseSpan) ++e;
                if (e - b > bestCount) {
                    best = b;
                    bestCount = e - b;
                }
            }
            dense[p].first = numbers[best];
            dense[p].slots.assign(static_cast<std::size_t>(numbers[best + bestCount - 1] - numbers[best] + 1), nullptr);
            for (const auto& entry : records)
                if (entry.first >= 0 && dense[p].covers(entry.first))
                    dense[p].slots[static_cast<std::size_t>(entry.first - dense[p].first)] = &entry.second;
        }
        cvs["MS"] = CV{"MS",
                       "http://psidev.cvs.sourceforge.net/*checkout*/psidev/psi/psi-ms/mzML/"
                       "controlledVocabulary/psi-ms.obo",
                       "Proteomics Standards Initiative Mass Spectrometry Ontology", "2.30.0"};
        cvs["UO"] = CV{"UO",
                       "http://obo.cvs.sourceforge.net/*checkout*/obo/obo/ontology/phenotype/unit.obo",
                       "Unit Ontology", "18:12:2009"};
        cvs["UNIMOD"] = CV{"UNIMOD", "", "", "19:11:2008"};
        cvs["BTO"] = CV{"BTO", "", "", "21:05:2009"};
        cvs["IMS"] = CV{"IMS", "https://raw.githubusercontent.com/imzML/imzML/master/imagingMS.obo",
                        "Mass Spectrometry Imaging Ontology", "1.1.0"};
    }
};

// The imaging vocabulary's records, a map of their own beside the 2.30 one (whose layout
// and look-ups stay as they were); built at the first look-up of an imaging term.
struct Imaging : Records {
    Imaging()
        : Records(Rows{detail::imsTermTable, detail::imsTermTableSize, detail::imsIsATable,
                       detail::imsIsATableSize, detail::imsPartOfTable, detail::imsPartOfTableSize,
                       detail::imsRelationTable, detail::imsRelationTableSize, detail::imsSynonymTable,
                       detail::imsSynonymTableSize}) {}
};

// The supplementary rows: MS terms of a newer release whose accessions the 2.30 rows lack
// (cvgen leaves out the others). A map of their own, so that the 2.30 map, its bucket
// layout and its look-ups stay as they were; it is built at the first look-up that the
// 2.30 map cannot answer.
struct Supplement : Records {
    Supplement()
        : Records(Rows{detail::supplementTermTable, detail::supplementTermTableSize, detail::supplementIsATable,
                       detail::supplementIsATableSize, detail::supplementPartOfTable,
                       detail::supplementPartOfTableSize, detail::supplementRelationTable,
                       detail::supplementRelationTableSize, detail::supplementSynonymTable,
                       detail::supplementSynonymTableSize}) {}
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

const Imaging& imaging() {
    static const Imaging m;
    return m;
}

// The record of cvid: the imaging row, the 2.30 row, else the supplementary one, else null.
const CVTermRecord* find(CVID cvid) {
    if (prefixOf(cvid) == CVPrefix_IMS) {
        const Imaging& m = imaging();
        auto it = m.records.find(cvid);
        return it == m.records.end() ? nullptr : &it->second;
    }
    const Tables& t = tables();
    const int prefix = prefixOf(cvid);
    const Dense* d = cvid >= 0 && static_cast<std::size_t>(prefix) < t.dense.size() ? &t.dense[prefix] : nullptr;
    if (d && d->covers(cvid)) {
        if (const CVTermRecord* r = d->slots[static_cast<std::size_t>(cvid - d->first)]) return r;
    } else {
        auto it = t.records.find(cvid);
        if (it != t.records.end()) return &it->second;
    }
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
    // The prefixes of nearly every term read, without a pass over the table.
    if (prefix == "MS") return CVPrefix_MS;
    if (prefix == "UO") return CVPrefix_UO;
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
        throw util::malformed_data_error("[cvinfo] Error splitting id \"" + accession +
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

const std::vector<CVID>& imagingCVIDs() { return imaging().cvids; }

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
