// cvgen: turns the OBO vocabulary files into the compiled-in term tables.
//
//   cvgen OUTDIR psi-ms.obo unit.obo unimod.obo bto.obo imagingMS.obo
//   cvgen --supplement OUTFILE psi-ms.obo newer-psi-ms.obo
//
// The first form writes OUTDIR/CVID.hpp (the CVID enumeration) and OUTDIR/cvtables.cpp
// (term, is_a, part_of, relation and synonym tables). Files are treated as bytes (some
// are Latin-1). The imaging terms (IMS) get enumerators like the others, but rows of
// their own (imsTermTable, ...), so that the first four vocabularies' tables stay as
// they were. Only [Term] stanzas are read; EXACT synonyms are taken in both the
// current form (synonym: "..." EXACT [...]) and the older one (exact_synonym: "..." [...]).
//
// The second form writes OUTFILE, the supplementary tables: the MS terms of a newer
// PSI-MS release whose accessions psi-ms.obo lacks, as rows of the same shape (no
// enumerators; the CVID is the accession's number, as for any MS term). Terms of other
// namespaces in that file (PEFF, UO, NCIT) are left out, and so is what a row cannot
// hold: relations other than part_of, has_units and has_regexp, cross-references,
// property values, comments and the like. A last table gives the newer names of the MS
// terms both files hold but name differently. One line on stderr counts what was left out.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kPrefixes[] = {"MS", "UO", "UNIMOD", "BTO", "IMS"};
const int kPrefixCount = 5;
const int32_t kUnknown = -1;

struct Term {
    int32_t cvid = kUnknown;
    std::string accession;
    std::string name;
    std::string def;
    bool obsolete = false;
    std::vector<int32_t> isA;
    std::vector<int32_t> partOf;
    std::vector<std::pair<std::string, int32_t>> relations;
    std::vector<std::string> synonyms;
    std::string nameSpace;             // namespace: line, if any
    std::vector<std::string> skipped;  // newer-release lines no row holds, by kind
};

// Accession text to CVID; other prefixes (PATO and the like) give kUnknown.
int32_t toCVID(const std::string& id) {
    auto colon = id.find(':');
    if (colon == std::string::npos) return kUnknown;
    std::string prefix = id.substr(0, colon);
    for (int i = 0; i < kPrefixCount; ++i) {
        if (prefix != kPrefixes[i]) continue;
        std::string digits = id.substr(colon + 1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
            throw std::runtime_error("bad accession: " + id);
        }
        return static_cast<int32_t>(i * 100000000 + std::stol(digits));
    }
    return kUnknown;
}

// Reads a quoted OBO string starting at s[pos] == '"', undoing backslash escapes;
// pos is left after the closing quote.
std::string readQuoted(const std::string& s, size_t& pos) {
    std::string out;
    if (pos >= s.size() || s[pos] != '"') throw std::runtime_error("expected quote: " + s);
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') { ++pos; return out; }
        if (c == '\\' && pos + 1 < s.size()) {
            char e = s[++pos];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    throw std::runtime_error("unterminated quote: " + s);
}

// Unescapes an unquoted OBO value (names carry escapes such as "\!").
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += s[i];
        }
    }
    return out;
}

// First whitespace-delimited token of s.
std::string firstToken(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_first_of(" \t", b);
    return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Relations a supplementary row keeps besides part_of: those the 2.30 MS rows hold.
bool keptRelation(const std::string& rel) { return rel == "has_units" || rel == "has_regexp"; }

// Reads the [Term] stanzas of path into terms. With newer set (a newer PSI-MS release),
// only MS terms are kept and the stanzas and lines left out are counted in *newer, by kind.
void readObo(const std::string& path, std::vector<Term>& terms, std::map<std::string, int>* newer = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string line;
    bool inTerm = false;
    Term cur;
    auto flush = [&]() {
        if (inTerm && newer) {
            const std::string prefix = cur.accession.substr(0, cur.accession.find(':'));
            if (prefix != "MS" || (!cur.nameSpace.empty() && cur.nameSpace != "MS")) {
                ++(*newer)[prefix + " terms"];
                inTerm = false;
            }
        }
        if (inTerm) {
            if (cur.accession.empty()) throw std::runtime_error("term without id in " + path);
            cur.cvid = toCVID(cur.accession);
            if (cur.cvid == kUnknown) throw std::runtime_error("unknown prefix " + cur.accession);
            terms.push_back(cur);
        }
        cur = Term();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            flush();
            inTerm = line == "[Term]";
            if (!inTerm && newer) ++(*newer)[line.substr(1, line.find(']') - 1) + " stanzas"];
            continue;
        }
        if (!inTerm) continue;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string tag = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        if (tag == "id") {
            cur.accession = trim(value);
        } else if (tag == "name") {
            cur.name = unescape(trim(value));
        } else if (tag == "def") {
            size_t pos = value.find('"');
            cur.def = readQuoted(value, pos);
        } else if (tag == "is_obsolete") {
            cur.obsolete = trim(value) == "true";
        } else if (tag == "is_a") {
            cur.isA.push_back(toCVID(firstToken(value)));
        } else if (tag == "relationship") {
            std::istringstream ss(value);
            std::string rel, target;
            ss >> rel >> target;
            if (newer && rel != "part_of" && !keptRelation(rel)) {
                cur.skipped.push_back("relationship " + rel);
                continue;
            }
            int32_t to = toCVID(target);
            if (rel == "part_of") cur.partOf.push_back(to);
            else cur.relations.emplace_back(rel, to);
        } else if (tag == "synonym" || tag == "exact_synonym") {
            size_t pos = value.find('"');
            std::string text = readQuoted(value, pos);
            bool exact = tag == "exact_synonym" || firstToken(value.substr(pos)) == "EXACT";
            if (exact) cur.synonyms.push_back(text);
            else if (newer) cur.skipped.push_back("synonym " + firstToken(value.substr(pos)));
        } else if (newer && tag == "namespace") {
            cur.nameSpace = trim(value);
        } else if (newer) {
            cur.skipped.push_back(tag);
        }
    }
    flush();
}

// C++ string literal for arbitrary bytes; octal escapes are always three digits so a
// following digit cannot join them.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
        else if (c == '\n') out += "\\n";
        else if (c < 32 || c >= 127 || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string enumName(const Term& t) {
    std::string name = kPrefixes[t.cvid / 100000000];
    name += '_';
    for (unsigned char c : t.name) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += alnum ? static_cast<char>(c) : '_';
    }
    return name;
}

struct TableCounts {
    size_t isA = 0, partOf = 0, relations = 0, synonyms = 0;
};

// Writes the term, is_a, part_of, relation and synonym arrays of terms. Their names are
// those of CVTables.hpp, started with `lead` ("supplement": supplementTermTable, ...).
TableCounts writeTables(std::ostream& cpp, const std::vector<Term>& terms, const std::string& lead) {
    auto name = [&lead](std::string base) {
        if (lead.empty()) return base;
        base[0] = static_cast<char>(base[0] - 'a' + 'A');
        return lead + base;
    };
    TableCounts n;
    cpp << "const TermRow " << name("termTable") << "[] = {\n";
    for (const Term& t : terms) {
        cpp << "    {static_cast<CVID>(" << t.cvid << "), " << literal(t.accession) << ", "
            << literal(t.name) << ", " << literal(t.def) << ", " << (t.obsolete ? 1 : 0) << "},\n";
    }
    cpp << "};\nconst std::size_t " << name("termTableSize") << " = sizeof(" << name("termTable") << ") / sizeof("
        << name("termTable") << "[0]);\n\n";

    cpp << "const CVIDPair " << name("isATable") << "[] = {\n";
    for (const Term& t : terms)
        for (int32_t p : t.isA) { cpp << "    {static_cast<CVID>(" << t.cvid << "), static_cast<CVID>(" << p << ")},\n"; ++n.isA; }
    cpp << "};\nconst std::size_t " << name("isATableSize") << " = " << n.isA << ";\n\n";

    cpp << "const CVIDPair " << name("partOfTable") << "[] = {\n";
    for (const Term& t : terms)
        for (int32_t p : t.partOf) { cpp << "    {static_cast<CVID>(" << t.cvid << "), static_cast<CVID>(" << p << ")},\n"; ++n.partOf; }
    cpp << "};\nconst std::size_t " << name("partOfTableSize") << " = " << n.partOf << ";\n\n";

    cpp << "const RelationRow " << name("relationTable") << "[] = {\n";
    for (const Term& t : terms)
        for (const auto& r : t.relations) {
            cpp << "    {static_cast<CVID>(" << t.cvid << "), " << literal(r.first)
                << ", static_cast<CVID>(" << r.second << ")},\n";
            ++n.relations;
        }
    cpp << "};\nconst std::size_t " << name("relationTableSize") << " = " << n.relations << ";\n\n";

    cpp << "const SynonymRow " << name("synonymTable") << "[] = {\n";
    for (const Term& t : terms)
        for (const auto& s : t.synonyms) {
            cpp << "    {static_cast<CVID>(" << t.cvid << "), " << literal(s) << "},\n";
            ++n.synonyms;
        }
    cpp << "};\nconst std::size_t " << name("synonymTableSize") << " = " << n.synonyms << ";\n\n";
    return n;
}

// The supplementary tables: the MS terms of newerPath whose accessions basePath lacks.
int writeSupplement(const std::string& outPath, const std::string& basePath, const std::string& newerPath) {
    try {
        std::vector<Term> base, newer;
        std::map<std::string, int> leftOut;
        readObo(basePath, base);
        readObo(newerPath, newer, &leftOut);
        std::set<int32_t> known;
        for (const Term& t : base) known.insert(t.cvid);

        std::map<int32_t, std::string> baseNames;
        for (const Term& t : base) baseNames[t.cvid] = t.name;

        std::vector<Term> terms;
        std::vector<std::pair<int32_t, std::string>> renamed;  // base terms the newer file names otherwise
        for (Term& t : newer) {
            if (known.count(t.cvid)) {
                ++leftOut["MS terms already in the base file"];
                if (baseNames[t.cvid] != t.name) renamed.emplace_back(t.cvid, t.name);
            } else {
                terms.push_back(std::move(t));
            }
        }
        std::sort(renamed.begin(), renamed.end());
        std::stable_sort(terms.begin(), terms.end(),
                         [](const Term& a, const Term& b) { return a.cvid < b.cvid; });
        int obsolete = 0;
        for (size_t i = 0; i < terms.size(); ++i) {
            if (i > 0 && terms[i].cvid == terms[i - 1].cvid)
                throw std::runtime_error("duplicate term " + terms[i].accession);
            if (terms[i].obsolete) ++obsolete;
            for (const std::string& kind : terms[i].skipped) ++leftOut[kind + " lines"];
        }

        std::ofstream cpp(outPath, std::ios::binary);
        cpp << "// Generated by cvgen from the OBO files in cv/obo. Do not edit.\n"
               "// The MS terms of a newer PSI-MS release that the 2.30 tables lack.\n"
               "#include \"cv/CVTables.hpp\"\n\nnamespace kavro {\nnamespace cv {\nnamespace detail {\n\n";
        const TableCounts n = writeTables(cpp, terms, "supplement");
        cpp << "const NameRow supplementRenameTable[] = {\n";
        for (const auto& r : renamed)
            cpp << "    {static_cast<CVID>(" << r.first << "), " << literal(r.second) << "},\n";
        cpp << "    {CVID_Unknown, nullptr}\n};\nconst std::size_t supplementRenameTableSize = " << renamed.size()
            << ";\n\n";
        cpp << "}  // namespace detail\n}  // namespace cv\n}  // namespace kavro\n";
        if (!cpp) throw std::runtime_error("cannot write " + outPath);

        // Most frequent first, so the line reads as a summary.
        std::vector<std::pair<int, std::string>> counts;
        for (const auto& c : leftOut) counts.emplace_back(-c.second, c.first);
        std::sort(counts.begin(), counts.end());
        std::cerr << "cvgen: supplement " << terms.size() << " terms (" << obsolete << " obsolete), " << n.isA
                  << " is_a, " << n.partOf << " part_of, " << n.relations << " relations, " << n.synonyms
                  << " synonyms, " << renamed.size() << " renamed; left out:";
        for (size_t i = 0; i < counts.size(); ++i)
            std::cerr << (i ? ", " : " ") << -counts[i].first << " " << counts[i].second;
        std::cerr << "\n";
    } catch (const std::exception& e) {
        std::cerr << "cvgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--supplement") return writeSupplement(argv[2], argv[3], argv[4]);
    if (argc != 7) {
        std::cerr << "usage: cvgen OUTDIR psi-ms.obo unit.obo unimod.obo bto.obo imagingMS.obo\n"
                     "       cvgen --supplement OUTFILE psi-ms.obo newer-psi-ms.obo\n";
        return 2;
    }
    try {
        std::vector<Term> terms, ims;
        for (int i = 2; i < 6; ++i) readObo(argv[i], terms);
        readObo(argv[6], ims);
        for (auto* list : {&terms, &ims}) {
            std::stable_sort(list->begin(), list->end(),
                             [](const Term& a, const Term& b) { return a.cvid < b.cvid; });
            for (size_t i = 1; i < list->size(); ++i) {
                if ((*list)[i].cvid == (*list)[i - 1].cvid) {
                    throw std::runtime_error("duplicate term " + (*list)[i].accession);
                }
            }
        }
        for (const Term& t : ims)
            if (t.cvid / 100000000 != 4) throw std::runtime_error("not an imaging term: " + t.accession);

        Term unknown;
        unknown.accession = "??:0000000";
        unknown.name = unknown.def = "CVID_Unknown";
        unknown.relations.emplace_back("Unknown", kUnknown);
        unknown.synonyms.push_back("Unknown");
        terms.insert(terms.begin(), unknown);

        // Enumerator names: the first term keeps the plain name, later clashes get the
        // accession number appended.
        std::set<std::string> used{"CVID_Unknown"};
        std::vector<std::string> enums;
        enums.push_back("CVID_Unknown");
        int renamed = 0;
        const size_t mainCount = terms.size();
        std::vector<Term> all = terms;
        all.insert(all.end(), ims.begin(), ims.end());
        for (size_t i = 1; i < all.size(); ++i) {
            std::string e = enumName(all[i]);
            if (!used.insert(e).second) {
                e += "_" + std::to_string(all[i].cvid % 100000000);
                ++renamed;
                if (!used.insert(e).second) throw std::runtime_error("enumerator clash " + e);
            }
            enums.push_back(e);
        }

        const std::string outDir = argv[1];
        std::ofstream hpp(outDir + "/CVID.hpp", std::ios::binary);
        hpp << "// Generated by cvgen from the OBO files in cv/obo. Do not edit.\n"
               "#pragma once\n#include <cstdint>\n\nnamespace kavro {\nnamespace cv {\n\n"
               "// One enumerator per vocabulary term: prefix index * 100000000 + accession number.\n"
               "enum CVID : std::int32_t {\n";
        for (size_t i = 0; i < all.size(); ++i) {
            hpp << "    " << enums[i] << " = " << all[i].cvid << ",";
            std::string comment = all[i].name;
            for (char& c : comment) if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127 || c == '\\') c = '?';
            hpp << "  // " << all[i].accession << " " << comment << "\n";
        }
        hpp << "};\n\n}  // namespace cv\n}  // namespace kavro\n";

        std::ofstream cpp(outDir + "/cvtables.cpp", std::ios::binary);
        cpp << "// Generated by cvgen from the OBO files in cv/obo. Do not edit.\n"
               "#include \"cv/CVTables.hpp\"\n\nnamespace kavro {\nnamespace cv {\nnamespace detail {\n\n";

        const TableCounts n = writeTables(cpp, terms, "");
        const TableCounts m = writeTables(cpp, ims, "ims");
        cpp << "const char* const prefixTable[] = {\"MS\", \"UO\", \"UNIMOD\", \"BTO\", \"IMS\"};\n"
               "const std::size_t prefixTableSize = 5;\n\n"
               "}  // namespace detail\n}  // namespace cv\n}  // namespace kavro\n";

        if (!hpp || !cpp) throw std::runtime_error("cannot write output in " + outDir);
        std::cerr << "cvgen: " << mainCount << " terms, " << n.isA << " is_a, " << n.partOf
                  << " part_of, " << n.relations << " relations, " << n.synonyms << " synonyms; " << ims.size()
                  << " imaging terms, " << m.isA << " is_a, " << m.partOf << " part_of, " << m.relations
                  << " relations; " << renamed << " enumerators renamed\n";
    } catch (const std::exception& e) {
        std::cerr << "cvgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
