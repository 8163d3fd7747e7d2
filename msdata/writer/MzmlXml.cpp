#include "msdata/writer/MzmlXml.hpp"

#include <cstring>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTermInfo.hpp"
#include "cv/NewerNames.hpp"
#include "msdata/reader/Version.hpp"
#include "msdata/writer/IdText.hpp"
#include "msdata/writer/XmlText.hpp"

namespace kavro {
namespace msdata {

using xml::appendEscaped;
using xml::appendUnsigned;

namespace {

// Groups that refer to groups are written in place at most this deep (the reader
// refuses cycles; this only bounds the work on a document built otherwise).
constexpr int kMaxNesting = 32;

// Indexed by a term's prefix number; every lookup checks the range 0 to 4 and falls back to "MS"
// outside it.
const char* const kPrefixes[] = {"MS", "UO", "UNIMOD", "BTO", "IMS"};

// One cv element of the cvList, written as given; its id is also reserved so that no object can
// take it.
struct CvEntry {
    const char* id;
    const char* fullName;
    const char* version;
    const char* uri;
};

// The vocabularies every written document lists (the term tables hold the MS terms of
// release 4.1.257 that the 2.30 tables lack).
const CvEntry kCvList[] = {
    {"MS", "Proteomics Standards Initiative Mass Spectrometry Ontology", "4.1.257",
     "https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo"},
    {"UO", "Unit Ontology", "09:04:2014", "https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo"},
    {"UNIMOD", "UNIMOD", "19:11:2008", "http://www.unimod.org/obo/unimod.obo"},
    {"BTO", "BRENDA tissue / enzyme source", "21:05:2009", "http://purl.obolibrary.org/obo/bto.owl"},
};

// Two blanks per level: depth 3 gives six.
void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(2 * depth), ' '); }

// The value is escaped and the name is not, so only literal attribute names may be passed.
void attribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

// A count needs no escaping, so its digits are appended directly.
void countAttribute(std::string& out, std::size_t count) {
    out += " count=\"";
    appendUnsigned(out, count);
    out += '"';
}

// An element on lines of its own at `depth`: the start tag with what `attributes`
// appends to it, what `content` appends, then the end tag.
template <class Attributes, class Content>
void element(std::string& out, const char* tag, int depth, Attributes&& attributes, Content&& content) {
    indent(out, depth);
    out += '<';
    out += tag;
    // Called between the tag name and '>', so anything it appends must start with a blank.
    attributes();
    out += ">\n";
    content();
    indent(out, depth);
    out += "</";
    out += tag;
    out += ">\n";
}

// An element without attributes.
template <class Content>
void element(std::string& out, const char* tag, int depth, Content&& content) {
    // The empty lambda stands in for attributes, so the start tag gets no additions.
    element(out, tag, depth, [] {}, content);
}

// A list element: its count, then what `items` appends.
template <class Items>
void list(std::string& out, const char* tag, std::size_t count, int depth, Items&& items) {
    // Every list element gets its count as its sole attribute; callers must pass the number of
    // items that `items` actually writes.
    element(out, tag, depth, [&] { countAttribute(out, count); }, items);
}

// The record's accession wins. Otherwise the prefix is joined to the CVID's remainder modulo
// kCVIDsPerPrefix, zero-padded to 7 digits except under UNIMOD: a remainder of 42 gives
// "UO:0000042", or "UNIMOD:42".
std::string accessionOf(cv::CVID cvid) {
    const cv::CVTermRecord& r = cv::termRecord(cvid);
    if (!r.accession.empty()) return r.accession;
    const int prefix = cv::prefixOf(cvid);
    // The remainder is the term's number within its prefix.
    std::string number = std::to_string(static_cast<std::int64_t>(cvid) % cv::kCVIDsPerPrefix);
    if (prefix != cv::CVPrefix_UNIMOD && number.size() < 7) number.insert(0, 7 - number.size(), '0');
    return std::string(kPrefixes[prefix >= 0 && prefix < 5 ? prefix : 0]) + ":" + number;
}

// The same out-of-range fallback as accessionOf, so a term's cvRef and accession prefix always
// agree.
const char* prefixName(cv::CVID cvid) {
    const int prefix = cv::prefixOf(cvid);
    return kPrefixes[prefix >= 0 && prefix < 5 ? prefix : 0];
}

// Whether `text` is an xs:dateTime: [-]YYYY-MM-DDThh:mm:ss[.s+][Z|(+|-)hh:mm].
bool isDateTime(const std::string& text) {
    // `i` advances through both helpers, so each check continues where the previous one stopped;
    // each helper fails at the end of the text.
    std::size_t i = 0;
    auto digits = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++i)
            if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        return true;
    };
    auto is = [&](char c) { return i < text.size() && text[i++] == c; };
    if (i < text.size() && text[i] == '-') ++i;
    // At least four year digits; any further digits are also accepted as part of the year.
    if (!digits(4)) return false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // The date and time fields in fixed order; a single missing '-', 'T' or ':' rejects the text.
    if (!(is('-') && digits(2) && is('-') && digits(2) && is('T') && digits(2) && is(':') && digits(2) && is(':') &&
          digits(2)))
        return false;
    // A '.' needs at least one digit after it, so a text ending in "45." fails.
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits(1)) return false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    // No zone at all is accepted; 'Z' must be the last character.
    if (i == text.size()) return true;
    // Text after 'Z' rejects the whole value.
    if (text[i] == 'Z') return i + 1 == text.size();
    if (text[i] != '+' && text[i] != '-') return false;
    ++i;
    return digits(2) && is(':') && digits(2) && i == text.size();
}

bool isEmpty(const IsolationWindow& w) { return w.empty(); }

// The length of the first array of `kind` (the encoded arrays stand for the non-null ones,
// in order), else of the first array; 0 without arrays.
std::size_t declaredLength(const std::vector<BinaryDataArrayPtr>& arrays, const EncodedArrays& encoded, cv::CVID kind) {
    // `k` counts only non-null arrays, because that is how `encoded` is indexed. Arrays {null,
    // intensity, m/z} find m/z at k = 1 and return encoded[1].length.
    std::size_t k = 0, first = SIZE_MAX;
    for (const BinaryDataArrayPtr& a : arrays) {
        if (!a) continue;
        if (a->hasCVParam(kind)) return encoded[k].length;
        if (first == SIZE_MAX) first = k;
        ++k;
    }
    // Without an array of `kind`, the length of the first non-null array is used; with no arrays
    // at all the result is 0.
    return first != SIZE_MAX ? encoded[first].length : 0;
}

// A term's name as the vocabulary the document lists (the newer MS release) gives it.
const std::string& termName(cv::CVID cvid) {
    // MS names come from the newer release listed in cvList; other prefixes use the term table's
    // own name.
    return cv::prefixOf(cvid) == cv::CVPrefix_MS ? cv::newerName(cvid) : cv::termRecord(cvid).name;
}

// Whether the container, or a group it refers to, states a term under `parent`.
bool statesTermUnder(const ParamContainer& c, cv::CVID parent) { return !c.cvParamChild(parent).empty(); }

}  // namespace

MzmlXml::MzmlXml(const MSData& msd, const SoftwarePtr& writerSoftware, const DataProcessingPtr& writerProcessing)
    : msd_(msd), writerSoftware_(writerSoftware), writerProcessing_(writerProcessing) {
    // The cv ids are reserved first, so no object can be named "MS", "UO" and so on. All kinds
    // share `taken_`, which makes every id unique across the whole document.
    for (const CvEntry& cv : kCvList) taken_[cv.id] = 1;
    for (const ParamGroupPtr& g : msd.paramGroupPtrs)
        if (g) assign(groups_, g.get(), g->id);
    for (const SourceFilePtr& sf : msd.fileDescription.sourceFilePtrs)
        if (sf) assign(sourceFiles_, sf.get(), sf->id);
    for (const SamplePtr& s : msd.samplePtrs)
        if (s) assign(samples_, s.get(), s->id);
    // This library's software by its name and version number alone, whatever id its
    // reader gave it.
    if (writerSoftware_) assign(software_, writerSoftware_.get(), "kavro_" + libraryVersion());
    // assign() skips an object it has already named, so when the header lists the writer's own
    // software, its "kavro_" name still stands.
    for (const SoftwarePtr& sw : msd.softwarePtrs)
        if (sw) assign(software_, sw.get(), sw->id);
    for (const ScanSettingsPtr& s : msd.scanSettingsPtrs)
        if (s) assign(scanSettings_, s.get(), s->id);
    for (const InstrumentConfigurationPtr& ic : msd.instrumentConfigurationPtrs)
        if (ic) assign(instruments_, ic.get(), ic->id);
    for (const DataProcessingPtr& dp : msd.dataProcessingPtrs)
        if (dp) assign(processing_, dp.get(), dp->id);
    // The writer's processing is assigned last, so it yields to any header id it collides with,
    // for example by becoming "kavro_conversion_2".
    assign(processing_, writerProcessing_.get(), writerProcessing_->id);
    // This id becomes each list's defaultDataProcessingRef.
    processingId_ = processing_.byObject[writerProcessing_.get()];

    defaultInstrumentId_ = instrumentName(msd.run.defaultInstrumentConfigurationPtr);
    if (defaultInstrumentId_.empty()) {
        for (const InstrumentConfigurationPtr& ic : msd.instrumentConfigurationPtrs)
            if (ic) {
                defaultInstrumentId_ = instruments_.byObject[ic.get()];
                break;
            }
    }
    // A run needs a default instrument configuration to refer to.
    if (defaultInstrumentId_.empty()) {
        // The schema asks for an instrument configuration; a file that names none gets
        // one that says only that the model is not known.
        placeholderInstrument_ = true;
        static const int placeholder = 0;
        assign(instruments_, &placeholder, "IC");
        defaultInstrumentId_ = instruments_.byObject[&placeholder];
    }
    // A run without an id is named "run"; the loop then makes the name unique against every object
    // id already taken.
    std::string run = xml::xmlName(msd.run.id.empty() ? std::string("run") : msd.run.id);
    std::string unique = run;
    for (int k = 2; taken_.count(unique); ++k) unique = run + "_" + std::to_string(k);
    taken_[unique] = 1;
    runId_ = unique;
}

// The first call for an object fixes its name. xmlName() makes the id an XML name, and suffixes
// from _2 keep it unique: two source files with id "sf" become "sf" and "sf_2".
void MzmlXml::assign(Names& names, const void* object, const std::string& id) {
    if (names.byObject.count(object)) return;
    const std::string base = xml::xmlName(id);
    std::string unique = base;
    for (int k = 2; taken_.count(unique); ++k) unique = base + "_" + std::to_string(k);
    taken_[unique] = 1;
    names.byObject[object] = unique;
    names.byId.emplace(id, unique);  // the first object of an id answers for it
}

// Looks up by object first, then by id, so a distinct object with a known id resolves to the name
// of the first object that had that id. An object whose id is unknown gets the empty string, and
// callers then leave the reference out.
std::string MzmlXml::name(const Names& names, const void* object, const std::string& id) const {
    if (!object) return std::string();
    auto it = names.byObject.find(object);
    if (it != names.byObject.end()) return it->second;
    if (id.empty()) return std::string();
    auto byId = names.byId.find(id);
    return byId == names.byId.end() ? std::string() : byId->second;
}

std::string MzmlXml::groupName(const ParamGroupPtr& g) const { return g ? name(groups_, g.get(), g->id) : std::string(); }
std::string MzmlXml::sourceFileName(const SourceFilePtr& sf) const {
    return sf ? name(sourceFiles_, sf.get(), sf->id) : std::string();
}
std::string MzmlXml::instrumentName(const InstrumentConfigurationPtr& ic) const {
    return ic ? name(instruments_, ic.get(), ic->id) : std::string();
}
std::string MzmlXml::processingName(const DataProcessingPtr& dp) const {
    return dp ? name(processing_, dp.get(), dp->id) : std::string();
}
std::string MzmlXml::softwareName(const SoftwarePtr& sw) const {
    return sw ? name(software_, sw.get(), sw->id) : std::string();
}
std::string MzmlXml::sampleName(const SamplePtr& s) const { return s ? name(samples_, s.get(), s->id) : std::string(); }

// ---------------------------------------------------------------------------------
// Parameters

namespace {

// A term's vocabulary, accession and name as three attributes (their names given with
// the quotes between them), the last one left open.
void appendTerm(std::string& text, cv::CVID cvid, const char* ref, const char* accession, const char* name) {
    // The three attribute names arrive with their quotes, so the same code builds both the cvParam
    // start and the unit attributes.
    text += ref;
    text += prefixName(cvid);
    text += accession;
    text += accessionOf(cvid);
    text += name;
    appendEscaped(text, termName(cvid));
}

}  // namespace

// Built on first use and cached per CVID. The text stops just after `value="`, so appendCvParam
// appends the escaped value and the closing quote.
const std::string& MzmlXml::termText(cv::CVID cvid) const {
    std::string& text = termTexts_[static_cast<int>(cvid)];
    if (text.empty()) {
        appendTerm(text, cvid, "<cvParam cvRef=\"", "\" accession=\"", "\" name=\"");
        text += "\" value=\"";
    }
    return text;
}

// Unlike termText, this ends with its closing quote, because it is appended whole after the value.
const std::string& MzmlXml::unitText(cv::CVID cvid) const {
    std::string& text = unitTexts_[static_cast<int>(cvid)];
    if (text.empty()) {
        appendTerm(text, cvid, " unitCvRef=\"", "\" unitAccession=\"", "\" unitName=\"");
        text += '"';
    }
    return text;
}

// Produces a single line such as `<cvParam cvRef="MS" accession="…" name="…" value="…"/>`, with
// unit attributes when a unit is set.
void MzmlXml::appendCvParam(std::string& out, const CVParam& p, int depth) const {
    indent(out, depth);
    out += termText(p.cvid);
    appendEscaped(out, p.value);
    out += '"';
    if (p.units != cv::CVID_Unknown) out += unitText(p.units);
    out += "/>\n";
}

// The type is left out when empty; the value is always written, even when empty.
void MzmlXml::appendUserParam(std::string& out, const UserParam& p, int depth) const {
    indent(out, depth);
    out += "<userParam";
    attribute(out, "name", p.name);
    if (!p.type.empty()) attribute(out, "type", p.type);
    attribute(out, "value", p.value);
    if (p.units != cv::CVID_Unknown) out += unitText(p.units);
    out += "/>\n";
}

// Referenced groups are expanded depth first, before the group's own terms. Past kMaxNesting
// levels, expansion stops without any output, which bounds recursion on cyclic groups.
void MzmlXml::appendGroupInPlace(std::string& out, const ParamContainer& group, int depth, bool skipStorage,
                                 int nesting) const {
    if (nesting > kMaxNesting) return;
    for (const ParamGroupPtr& g : group.paramGroupPtrs)
        if (g) appendGroupInPlace(out, *g, depth, skipStorage, nesting + 1);
    for (const CVParam& p : group.cvParams)
        if (p.cvid != cv::CVID_Unknown && !(skipStorage && isStorageTerm(p.cvid))) appendCvParam(out, p, depth);
    for (const UserParam& p : group.userParams) appendUserParam(out, p, depth);
}

namespace {

// Whether a group, or a group it refers to, holds a data type or compression term.
bool holdsStorageTerm(const ParamContainer& group, int nesting) {
    // The same nesting bound as appendGroupInPlace, so a cycle ends with false.
    if (nesting > kMaxNesting) return false;
    for (const CVParam& p : group.cvParams)
        if (isStorageTerm(p.cvid)) return true;
    for (const ParamGroupPtr& g : group.paramGroupPtrs)
        if (g && holdsStorageTerm(*g, nesting + 1)) return true;
    return false;
}

}  // namespace

// With `skipStorage`, the data type and compression terms the model holds are dropped, because
// appendStoredArray writes the encoder's own.
void MzmlXml::appendParams(std::string& out, const ParamContainer& params, int depth, bool skipStorage) const {
    // References first (the schema's order); groups the header lacks, and groups naming
    // how an array is stored (the writer states its own), are written in place below.
    std::vector<const ParamContainer*> inPlace;
    for (const ParamGroupPtr& g : params.paramGroupPtrs) {
        if (!g) continue;
        const std::string ref = groupName(g);
        // A group the header does not name cannot be referenced. A group holding a storage term
        // cannot be referenced either, since it would restate the array's storage, so its
        // remaining terms are copied in place.
        if (ref.empty() || (skipStorage && holdsStorageTerm(*g, 0))) {
            inPlace.push_back(g.get());
            continue;
        }
        indent(out, depth);
        out += "<referenceableParamGroupRef ref=\"";
        appendEscaped(out, ref);
        out += "\"/>\n";
    }
    // Nesting starts at 1 here, because these groups already sit one level below the container.
    for (const ParamContainer* g : inPlace) appendGroupInPlace(out, *g, depth, skipStorage, 1);
    for (const CVParam& p : params.cvParams)
        if (p.cvid != cv::CVID_Unknown && !(skipStorage && isStorageTerm(p.cvid))) appendCvParam(out, p, depth);
    for (const UserParam& p : params.userParams) appendUserParam(out, p, depth);
}

void MzmlXml::appendParamElement(std::string& out, const char* tag, const ParamContainer& params, int depth) const {
    element(out, tag, depth, [&] { appendParams(out, params, depth + 1); });
}

// ---------------------------------------------------------------------------------
// Header

void MzmlXml::appendInstrumentContent(std::string& out, const InstrumentConfiguration& ic) const {
    // A configuration that names a model under MS_instrument_model is written as it is.
    if (statesTermUnder(ic, cv::MS_instrument_model)) {
        appendParams(out, ic, 3);
    } else {
        // The copy takes the generic model term at the front, so the model comes first among the
        // terms.
        ParamContainer params = ic;
        params.cvParams.insert(params.cvParams.begin(), CVParam(cv::MS_instrument_model));
        appendParams(out, params, 3);
    }
    if (!ic.componentList.empty()) {
        // The schema wants sources, then analyzers, then detectors, at least one of
        // each: a kind the file lacks gets an empty component.
        std::vector<const Component*> byType[3];
        // Components are grouped by type so that they can be written in the schema's order
        // whatever order the model holds them in.
        for (const Component& c : ic.componentList)
            if (c.type >= ComponentType_Source && c.type <= ComponentType_Detector) byType[c.type].push_back(&c);
        int nextOrder = 1;
        for (const Component& c : ic.componentList) nextOrder = std::max(nextOrder, c.order + 1);
        const Component filler[3] = {Component(ComponentType_Source, nextOrder),
                                     Component(ComponentType_Analyzer, nextOrder + 1),
                                     Component(ComponentType_Detector, nextOrder + 2)};
        for (int t = 0; t < 3; ++t)
            if (byType[t].empty()) byType[t].push_back(&filler[t]);
        list(out, "componentList", byType[0].size() + byType[1].size() + byType[2].size(), 3, [&] {
            static const char* const tags[3] = {"source", "analyzer", "detector"};
            for (int t = 0; t < 3; ++t)
                for (const Component* c : byType[t])
                    element(
                        out, tags[t], 4,
                        [&] {
                            out += " order=\"";
                            out += std::to_string(c->order);
                            out += '"';
                        },
                        [&] { appendParams(out, *c, 5); });
        });
    }
    // Written only when the software resolves to an assigned id.
    const std::string sw = softwareName(ic.softwarePtr);
    if (!sw.empty()) {
        indent(out, 3);
        out += "<softwareRef";
        attribute(out, "ref", sw);
        out += "/>\n";
    }
}

void MzmlXml::appendHeader(std::string& out, bool indexed) const {
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    // The wrapper is left out when nothing will be indexed; the writer then omits the index and
    // closing tags as well.
    if (indexed)
        out += "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml "
               "http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd\">\n";
    out += "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd\"";
    // Accession and id are optional on mzML and are written only when set.
    if (!msd_.accession.empty()) attribute(out, "accession", msd_.accession);
    if (!msd_.id.empty()) attribute(out, "id", msd_.id);
    out += " version=\"1.1.0\">\n";

    // The count is the table's size, so adding an entry to kCvList updates it.
    list(out, "cvList", sizeof kCvList / sizeof kCvList[0], 1, [&] {
        for (const CvEntry& cv : kCvList) {
            indent(out, 2);
            out += "<cv id=\"";
            out += cv.id;
            out += "\" fullName=\"";
            out += cv.fullName;
            out += "\" version=\"";
            out += cv.version;
            out += "\" URI=\"";
            out += cv.uri;
            out += "\"/>\n";
        }
    });

    element(out, "fileDescription", 1, [&] {
        // The vocabulary's rules want a kind of content in fileContent, a term for each
        // software and an instrument model for each configuration: where the document lacks
        // one, the most general term says that much (readers of other formats leave them out).
        ParamContainer fileContent = msd_.fileDescription.fileContent;
        // A fileContent without any term under MS_data_file_content gets MS_mass_spectrum.
        if (!statesTermUnder(fileContent, cv::MS_data_file_content))
            fileContent.cvParams.push_back(CVParam(cv::MS_mass_spectrum));
        appendParamElement(out, "fileContent", fileContent, 2);
        // Null entries are skipped both here and in the loop, so the count matches the elements
        // written.
        std::size_t sourceFiles = 0;
        for (const SourceFilePtr& sf : msd_.fileDescription.sourceFilePtrs) sourceFiles += sf ? 1 : 0;
        if (sourceFiles)
            list(out, "sourceFileList", sourceFiles, 2, [&] {
                for (const SourceFilePtr& sf : msd_.fileDescription.sourceFilePtrs) {
                    if (!sf) continue;
                    element(
                        out, "sourceFile", 3,
                        [&] {
                            attribute(out, "id", sourceFileName(sf));
                            attribute(out, "name", sf->name);
                            // The location goes through locationUri() before being escaped into
                            // the attribute.
                            attribute(out, "location", xml::locationUri(sf->location));
                        },
                        [&] { appendParams(out, *sf, 4); });
                }
            });
        // Each contact is written as a plain parameter element.
        for (const Contact& c : msd_.fileDescription.contacts) appendParamElement(out, "contact", c, 2);
    });

    // referenceableParamGroupList: groups hold parameters only, so groups they refer to
    // are written in place.
    std::size_t groups = 0;
    // Group definitions expand nested groups from nesting 0 with storage terms kept, since a
    // definition holds only parameters.
    for (const ParamGroupPtr& g : msd_.paramGroupPtrs) groups += g ? 1 : 0;
    if (groups)
        list(out, "referenceableParamGroupList", groups, 1, [&] {
            for (const ParamGroupPtr& g : msd_.paramGroupPtrs) {
                if (!g) continue;
                element(
                    out, "referenceableParamGroup", 2, [&] { attribute(out, "id", groupName(g)); },
                    [&] { appendGroupInPlace(out, *g, 3, false, 0); });
            }
        });

    std::size_t samples = 0;
    for (const SamplePtr& s : msd_.samplePtrs) samples += s ? 1 : 0;
    if (samples)
        list(out, "sampleList", samples, 1, [&] {
            for (const SamplePtr& s : msd_.samplePtrs) {
                if (!s) continue;
                element(
                    out, "sample", 2,
                    [&] {
                        attribute(out, "id", sampleName(s));
                        if (!s->name.empty()) attribute(out, "name", s->name);
                    },
                    [&] { appendParams(out, *s, 3); });
            }
        });

    // softwareList, the writer's software last when the header lacks it.
    std::vector<const Software*> software;
    // The list starts with the header's non-null software, in order.
    for (const SoftwarePtr& sw : msd_.softwarePtrs)
        if (sw) software.push_back(sw.get());
    bool writerListed = false;
    for (const Software* sw : software) writerListed = writerListed || sw == writerSoftware_.get();
    // The writer's software is appended when the header does not already hold that same object, so
    // it is listed exactly once.
    if (!writerListed) software.push_back(writerSoftware_.get());
    list(out, "softwareList", software.size(), 1, [&] {
        for (const Software* sw : software) {
            element(
                out, "software", 2,
                [&] {
                    attribute(out, "id", name(software_, sw, sw->id));
                    attribute(out, "version", sw->version);
                },
                [&] {
                    // This library names itself as a tool the published vocabulary does not list.
                    Software written = *sw;
                    // The library's own term becomes a custom tool term whose value is the library
                    // name.
                    for (CVParam& p : written.cvParams)
                        if (p.cvid == cv::MS_kavro) p = CVParam(cv::MS_custom_unreleased_software_tool, "kavro");
                    // Software that states no term under MS_software gets a custom tool term whose
                    // value is its source id.
                    if (!statesTermUnder(written, cv::MS_software))
                        written.cvParams.push_back(CVParam(cv::MS_custom_unreleased_software_tool, sw->id));
                    appendParams(out, written, 3);
                });
        }
    });

    std::size_t settings = 0;
    for (const ScanSettingsPtr& s : msd_.scanSettingsPtrs) settings += s ? 1 : 0;
    if (settings)
        list(out, "scanSettingsList", settings, 1, [&] {
            for (const ScanSettingsPtr& s : msd_.scanSettingsPtrs) {
                if (!s) continue;
                element(
                    out, "scanSettings", 2, [&] { attribute(out, "id", name(scanSettings_, s.get(), s->id)); },
                    [&] {
                        // Only source files with an assigned id are referenced; the list is left
                        // out when none resolve.
                        std::vector<std::string> refs;
                        for (const SourceFilePtr& sf : s->sourceFilePtrs) {
                            const std::string ref = sourceFileName(sf);
                            if (!ref.empty()) refs.push_back(ref);
                        }
                        if (!refs.empty())
                            list(out, "sourceFileRefList", refs.size(), 3, [&] {
                                for (const std::string& ref : refs) {
                                    indent(out, 4);
                                    out += "<sourceFileRef";
                                    attribute(out, "ref", ref);
                                    out += "/>\n";
                                }
                            });
                        // A list of targets, each written as its parameters.
                        if (!s->targets.empty())
                            list(out, "targetList", s->targets.size(), 3, [&] {
                                for (const Target& t : s->targets) appendParamElement(out, "target", t, 4);
                            });
                    });
            }
        });

    // instrumentConfigurationList
    std::size_t instruments = placeholderInstrument_ ? 1 : 0;
    for (const InstrumentConfigurationPtr& ic : msd_.instrumentConfigurationPtrs) instruments += ic ? 1 : 0;
    list(out, "instrumentConfigurationList", instruments, 1, [&] {
        if (placeholderInstrument_)
            element(
                out, "instrumentConfiguration", 2, [&] { attribute(out, "id", defaultInstrumentId_); },
                [&] { appendCvParam(out, CVParam(cv::MS_instrument_model), 3); });
        for (const InstrumentConfigurationPtr& ic : msd_.instrumentConfigurationPtrs) {
            if (!ic) continue;
            element(
                out, "instrumentConfiguration", 2, [&] { attribute(out, "id", instrumentName(ic)); },
                [&] { appendInstrumentContent(out, *ic); });
        }
    });

    // dataProcessingList, the writer's last.
    std::vector<const DataProcessing*> processing;
    // The writer's processing is skipped if the header holds it and is then appended once, last.
    for (const DataProcessingPtr& dp : msd_.dataProcessingPtrs)
        if (dp && dp != writerProcessing_) processing.push_back(dp.get());
    processing.push_back(writerProcessing_.get());
    // Resolved once here, outside the list loop, for every method that names no software.
    const std::string writerSoftwareId = softwareName(writerSoftware_);
    list(out, "dataProcessingList", processing.size(), 1, [&] {
        for (const DataProcessing* dp : processing) {
            element(
                out, "dataProcessing", 2, [&] { attribute(out, "id", name(processing_, dp, dp->id)); },
                [&] {
                    std::vector<ProcessingMethod> methods = dp->processingMethods;
                    // A data processing with no methods gets one default method.
                    if (methods.empty()) methods.emplace_back();  // the schema wants one
                    for (const ProcessingMethod& m : methods) {
                        element(
                            out, "processingMethod", 3,
                            [&] {
                                out += " order=\"";
                                // A negative order is clamped to 0, since the attribute holds an
                                // unsigned number.
                                appendUnsigned(out, static_cast<std::uint64_t>(std::max(0, m.order)));
                                out += '"';
                                const std::string sw = softwareName(m.softwarePtr);
                                // A method whose software cannot be resolved is attributed to the
                                // writer's software.
                                attribute(out, "softwareRef", sw.empty() ? writerSoftwareId : sw);
                            },
                            [&] { appendParams(out, m, 4); });
                    }
                });
        }
    });

    // run
    const Run& run = msd_.run;
    indent(out, 1);
    out += "<run";
    attribute(out, "id", runId_);
    attribute(out, "defaultInstrumentConfigurationRef", defaultInstrumentId_);
    const std::string sourceFile = sourceFileName(run.defaultSourceFilePtr);
    // Written only when the run's default source file resolves to an assigned id.
    if (!sourceFile.empty()) attribute(out, "defaultSourceFileRef", sourceFile);
    const std::string sample = sampleName(run.samplePtr);
    if (!sample.empty()) attribute(out, "sampleRef", sample);
    // The run's start time stamp is written only when it passes isDateTime; otherwise it is left
    // out.
    if (isDateTime(run.startTimeStamp)) attribute(out, "startTimeStamp", run.startTimeStamp);
    out += ">\n";
    // The run start tag stays open; the writer continues with the list start tags and closes the
    // run itself.
    appendParams(out, run, 2);
}

void MzmlXml::appendSpectrumListStart(std::string& out, std::size_t count, std::size_t countWidth) const {
    appendListStart(out, "spectrumList", count, countWidth);
}

void MzmlXml::appendChromatogramListStart(std::string& out, std::size_t count, std::size_t countWidth) const {
    appendListStart(out, "chromatogramList", count, countWidth);
}

// With width 20 and count 0 the text reads `count="0"` followed by 18 blanks. A known count, with
// width 0, gets no padding.
void MzmlXml::appendListStart(std::string& out, const char* tag, std::size_t count, std::size_t countWidth) const {
    indent(out, 2);
    out += '<';
    out += tag;
    out += " count=\"";
    // `at` marks the first digit, so the padding is measured over the digits and the closing
    // quote.
    const std::size_t at = out.size();
    appendUnsigned(out, count);
    out += '"';
    if (countWidth > out.size() - at) out.append(countWidth - (out.size() - at), ' ');
    attribute(out, "defaultDataProcessingRef", processingId_);
    out += ">\n";
}

// ---------------------------------------------------------------------------------
// Spectra and chromatograms

void MzmlXml::appendElementStart(std::string& out, std::size_t index, const std::string& id, std::size_t length) {
    // The id is written as it is given; the writer passes ids that are already escaped.
    out += " index=\"";
    appendUnsigned(out, index);
    out += "\" id=\"";
    out += id;
    out += "\" defaultArrayLength=\"";
    appendUnsigned(out, length);
    out += '"';
}

void MzmlXml::appendPrecursor(std::string& out, const Precursor& p, int depth,
                              const std::function<bool(const std::string&, std::string&)>* reference) const {
    // spectrumRef is written only when the reference callback accepts it; chromatograms pass none,
    // so their precursors never get one.
    const auto attributes = [&] {
        std::string ref;
        if (!p.spectrumID.empty() && reference && (*reference)(p.spectrumID, ref)) {
            out += " spectrumRef=\"";
            out += ref;  // escaped already
            out += '"';
        }
        // Left out when the precursor's source file has no assigned id.
        const std::string sf = sourceFileName(p.sourceFilePtr);
        if (!sf.empty()) attribute(out, "sourceFileRef", sf);
        if (!p.externalSpectrumID.empty()) attribute(out, "externalSpectrumID", p.externalSpectrumID);
    };
    element(out, "precursor", depth, attributes, [&] {
        if (!isEmpty(p.isolationWindow)) appendParamElement(out, "isolationWindow", p.isolationWindow, depth + 1);
        if (!p.selectedIons.empty())
            list(out, "selectedIonList", p.selectedIons.size(), depth + 1, [&] {
                for (const SelectedIon& ion : p.selectedIons) appendParamElement(out, "selectedIon", ion, depth + 2);
            });
        // The schema has no parameters on the precursor itself: those a file put there go
        // with the activation, the one element the precursor always has.
        ParamContainer activation = p.activation;
        // Group references, cvParams and userParams of the precursor are appended after the
        // activation's own.
        activation.paramGroupPtrs.insert(activation.paramGroupPtrs.end(), p.paramGroupPtrs.begin(),
                                         p.paramGroupPtrs.end());
        activation.cvParams.insert(activation.cvParams.end(), p.cvParams.begin(), p.cvParams.end());
        activation.userParams.insert(activation.userParams.end(), p.userParams.begin(), p.userParams.end());
        appendParamElement(out, "activation", activation, depth + 1);
    });
}

void MzmlXml::appendArrays(std::string& out, const std::vector<BinaryDataArrayPtr>& arrays,
                           const EncodedArrays& encoded, std::size_t defaultLength, bool chromatogram,
                           int depth) const {
    // Null arrays are skipped; `encoded` holds one entry per present array, in the same order, so
    // entry k belongs to present[k].
    std::vector<const BinaryDataArray*> present;
    for (const BinaryDataArrayPtr& a : arrays)
        if (a) present.push_back(a.get());
    // The schema wants two arrays or more: a lone array gets an empty partner.
    const bool partner = present.size() == 1;
    list(out, "binaryDataArrayList", present.size() + (partner ? 1 : 0), depth, [&] {
        for (std::size_t k = 0; k < present.size(); ++k) {
            const BinaryDataArray& a = *present[k];
            // encodedLength is the length of the encoded text, not the number of values.
            const EncodedArray& e = encoded[k];
            const auto attributes = [&] {
                out += " encodedLength=\"";
                appendUnsigned(out, e.text.size());
                out += '"';
                const std::string dp = processingName(a.dataProcessingPtr);
                if (!dp.empty()) attribute(out, "dataProcessingRef", dp);
                // arrayLength is written only when it differs from the element's
                // defaultArrayLength.
                if (e.length != defaultLength) {
                    out += " arrayLength=\"";
                    appendUnsigned(out, e.length);
                    out += '"';
                }
            };
            element(out, "binaryDataArray", depth + 1, attributes, [&] {
                // Storage terms from the model are skipped, because the encoded data type and
                // compression follow.
                appendParams(out, a, depth + 2, true);
                appendStoredArray(out, e.dataType, e.compression, e.text, depth + 2);
            });
        }
        if (partner) {
            // A lone m/z or time array gets an empty intensity partner; any other lone array gets
            // an empty m/z or time partner.
            const bool first = present[0]->hasCVParam(chromatogram ? cv::MS_time_array : cv::MS_m_z_array);
            // For example, a spectrum holding only an intensity array gets an empty m/z array.
            const cv::CVID kind = first ? cv::MS_intensity_array : chromatogram ? cv::MS_time_array : cv::MS_m_z_array;
            appendEmptyArray(out, kind, " arrayLength=\"0\"", depth + 1);
        }
    });
}

void MzmlXml::appendStoredArray(std::string& out, cv::CVID dataType, cv::CVID compression, const std::string& text,
                                int depth) const {
    appendCvParam(out, CVParam(dataType), depth);
    appendCvParam(out, CVParam(compression), depth);
    indent(out, depth);
    out += "<binary>";
    out += text;
    out += "</binary>\n";
}

void MzmlXml::appendEmptyArray(std::string& out, cv::CVID kind, const char* lengthAttribute, int depth) const {
    // Intensity arrays take number of counts, time arrays seconds, and everything else m/z.
    const cv::CVID unit = kind == cv::MS_intensity_array ? cv::MS_number_of_counts
                          : kind == cv::MS_time_array    ? cv::UO_second
                                                         : cv::MS_m_z;
    element(
        out, "binaryDataArray", depth,
        [&] {
            out += " encodedLength=\"0\"";
            out += lengthAttribute;
        },
        [&] {
            appendCvParam(out, CVParam(kind, "", unit), depth + 1);
            // An empty array is declared as 64-bit float without compression, with an empty binary
            // element.
            appendStoredArray(out, cv::MS_64_bit_float, cv::MS_no_compression, std::string(), depth + 1);
        });
}

// `reference` resolves spectrumRef attributes of scans and precursors. `id` must already be
// escaped and unique.
void MzmlXml::appendSpectrum(std::string& out, const Spectrum& s, std::size_t index, const std::string& id,
                             const EncodedArrays& arrays,
                             const std::function<bool(const std::string&, std::string&)>& reference) const {
    // The declared length is the arrays' (m/z first): arrays replaced after reading keep
    // it right.
    const std::size_t length = declaredLength(s.binaryDataArrayPtrs, arrays, cv::MS_m_z_array);
    // Attribute order: index, id and defaultArrayLength, then spotID, dataProcessingRef and
    // sourceFileRef when each is present.
    const auto attributes = [&] {
        appendElementStart(out, index, id, length);
        if (!s.spotID.empty()) attribute(out, "spotID", s.spotID);
        const std::string dp = processingName(s.dataProcessingPtr);
        if (!dp.empty()) attribute(out, "dataProcessingRef", dp);
        const std::string sf = sourceFileName(s.sourceFilePtr);
        if (!sf.empty()) attribute(out, "sourceFileRef", sf);
    };
    element(out, "spectrum", 3, attributes, [&] {
        appendParams(out, s, 4);
        // The count is at least 1, because a scan list holding only parameters gets a bare scan.
        if (!s.scanList.empty() || !s.scanList.scans.empty())
            list(out, "scanList", std::max<std::size_t>(1, s.scanList.scans.size()), 4, [&] {
                appendParams(out, s.scanList, 5);
                if (s.scanList.scans.empty()) {
                    indent(out, 5);
                    out += "<scan/>\n";  // the schema wants one
                }
                for (const Scan& scan : s.scanList.scans) appendScan(out, scan, reference);
            });
        // Empty precursor and product lists are left out entirely.
        if (!s.precursors.empty())
            list(out, "precursorList", s.precursors.size(), 4, [&] {
                for (const Precursor& p : s.precursors) appendPrecursor(out, p, 5, &reference);
            });
        if (!s.products.empty())
            list(out, "productList", s.products.size(), 4, [&] {
                for (const Product& p : s.products)
                    element(out, "product", 5, [&] {
                        if (!isEmpty(p.isolationWindow))
                            appendParamElement(out, "isolationWindow", p.isolationWindow, 6);
                    });
            });
        // A spectrum whose arrays all encode to nothing gets no binaryDataArrayList.
        if (!arrays.empty()) appendArrays(out, s.binaryDataArrayPtrs, arrays, length, false, 4);
    });
}

void MzmlXml::appendScan(std::string& out, const Scan& scan,
                         const std::function<bool(const std::string&, std::string&)>& reference) const {
    const auto attributes = [&] {
        std::string ref;
        // Same rule as for precursors: the reference is written only when the callback accepts it
        // and fills in the escaped id.
        if (!scan.spectrumID.empty() && reference(scan.spectrumID, ref)) {
            out += " spectrumRef=\"";
            out += ref;
            out += '"';
        }
        const std::string scanSource = sourceFileName(scan.sourceFilePtr);
        if (!scanSource.empty()) attribute(out, "sourceFileRef", scanSource);
        if (!scan.externalSpectrumID.empty()) attribute(out, "externalSpectrumID", scan.externalSpectrumID);
        const std::string ic = instrumentName(scan.instrumentConfigurationPtr);
        if (!ic.empty()) attribute(out, "instrumentConfigurationRef", ic);
    };
    // Scans are always written at depth 5, the only depth scanList places them.
    element(out, "scan", 5, attributes, [&] {
        appendParams(out, scan, 6);
        if (!scan.scanWindows.empty())
            list(out, "scanWindowList", scan.scanWindows.size(), 6, [&] {
                for (const ScanWindow& w : scan.scanWindows) appendParamElement(out, "scanWindow", w, 7);
            });
    });
}

void MzmlXml::appendChromatogram(std::string& out, const Chromatogram& c, std::size_t index, const std::string& id,
                                 const EncodedArrays& arrays) const {
    // A chromatogram's declared length follows its time array.
    const std::size_t length = declaredLength(c.binaryDataArrayPtrs, arrays, cv::MS_time_array);
    const auto attributes = [&] {
        appendElementStart(out, index, id, length);
        const std::string dp = processingName(c.dataProcessingPtr);
        if (!dp.empty()) attribute(out, "dataProcessingRef", dp);
    };
    element(out, "chromatogram", 3, attributes, [&] {
        appendParams(out, c, 4);
        const Precursor& p = c.precursor;
        // The precursor is written when any of its parts is set; a source file alone is enough.
        if (!p.empty() || !p.isolationWindow.empty() || !p.selectedIons.empty() || !p.activation.empty() ||
            !p.spectrumID.empty() || !p.externalSpectrumID.empty() || p.sourceFilePtr)
            appendPrecursor(out, p, 4, nullptr);
        // A product appears only when its isolation window holds something.
        if (!c.product.isolationWindow.empty())
            element(out, "product", 4,
                    [&] { appendParamElement(out, "isolationWindow", c.product.isolationWindow, 5); });
        if (arrays.empty()) {
            // The schema wants the list, with two arrays: empty time and intensity arrays.
            list(out, "binaryDataArrayList", 2, 4, [&] {
                for (cv::CVID kind : {cv::MS_time_array, cv::MS_intensity_array}) appendEmptyArray(out, kind, "", 5);
            });
        } else {
            appendArrays(out, c.binaryDataArrayPtrs, arrays, length, true, 4);
        }
    });
}

}  // namespace msdata
}  // namespace kavro
