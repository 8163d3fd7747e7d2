/*
 * Reads the header of an mzXML document, everything before the first <scan> or index, into MSData
 * and then installs the spectrum list that reads the scans. Handler_mzXML handles the root and run
 * tags and parent files itself and hands instrument and data-processing sections to their own
 * handlers, which share the CVTranslator held in Impl. When the header ends, finishHeader derives
 * source-file types, native-id formats and the document id from parent-file paths, using path
 * helpers that treat both '/' and '\\' as separators. Software met in either section is merged by
 * name, version and term through addSoftware.
 */
#include "msdata/mzxml/Serializer_mzXML.hpp"

#include <charconv>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "data/CVTranslator.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"
#include "msdata/model/LegacyAdapter_Software.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

using namespace minimxml;
using cv::CVID;

// Held through a shared_ptr, so copies of a serializer share one config and translator.
struct Serializer_mzXML::Impl {
    Config config;
    data::CVTranslator translator;

    explicit Impl(const Config& c) : config(c) {}
};

namespace {

std::string text(std::string_view v) { return std::string(v.data(), v.size()); }

// ---------------------------------------------------------------------------------
// Path pieces. Parent files are usually written on Windows, so both '/' and '\\'
// separate components.

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Lowers ASCII letters only; other bytes pass unchanged.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// suffix must already be lower case, since only s is lowered: ".mz.xml" matches "RUN.MZ.XML".
bool endsWithIgnoringCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && lowerCase(s.substr(s.size() - suffix.size())) == suffix;
}

// Scans backwards for the last '/' or '\\'; npos when the path has none.
std::size_t lastSeparator(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (isSeparator(path[i - 1])) return i - 1;
    return std::string::npos;
}

std::string lastComponent(const std::string& path) {
    const std::size_t s = lastSeparator(path);
    // "C:\data\run.RAW" gives "run.RAW".
    return s == std::string::npos ? path : path.substr(s + 1);
}

// The path without its last component; empty when it has only one.
std::string parentPath(const std::string& path) {
    const std::size_t s = lastSeparator(path);
    // "C:/x/run.d/AcqData" gives "C:/x/run.d".
    return s == std::string::npos ? std::string() : path.substr(0, s);
}

// Lower-cased extension of the last component, from its last '.'; empty when none.
std::string extensionOf(const std::string& path) {
    const std::string name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    // The dot is included and only the last one counts: "run.RAW" gives ".raw", "a.tar.gz" gives
    // ".gz".
    return dot == std::string::npos ? std::string() : lowerCase(name.substr(dot));
}

// The last component without its extension.
std::string stemOf(const std::string& path) {
    const std::string name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    // "run.RAW" gives "run", with its case kept.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// ---------------------------------------------------------------------------------
// Source-file rules.

CVID fileTypeOf(const std::string& name) {
    // Bruker FID is recognised only by the exact name "fid" and MassHunter by three file names in
    // any case; ".mz.xml" needs its own test because extensionOf sees only ".xml".
    const std::string x = extensionOf(name);
    if (x == ".raw") return cv::MS_Thermo_RAW_file;
    if (x == ".dat") return cv::MS_Waters_raw_file;
    if (x == ".wiff") return cv::MS_ABI_WIFF_file;
    if (x == ".yep") return cv::MS_Bruker_Agilent_YEP_file;
    if (x == ".baf") return cv::MS_Bruker_BAF_file;
    if (name == "fid") return cv::MS_Bruker_FID_file;
    const std::string lower = lowerCase(name);
    if (lower == "msprofile.bin" || lower == "mspeak.bin" || lower == "msscan.bin") return cv::MS_Agilent_MassHunter_file;
    if (x == ".t2d") return cv::MS_AB_SCIEX_TOF_TOF_T2D_file;
    if (x == ".mzdata") return cv::MS_PSI_mzData_file;
    if (x == ".mgf") return cv::MS_Mascot_MGF_file;
    if (x == ".mzxml" || endsWithIgnoringCase(name, ".mz.xml") || x == ".d") return cv::MS_ISB_mzXML_file;
    if (x == ".mzml") return cv::MS_mzML_file;
    return cv::CVID_Unknown;
}

CVID translateSourceFileTypeToNativeIdFormat(CVID fileType) {
    // Unknown parents get no native-id format; the instrument types listed first share the
    // scan-number-only format.
    switch (fileType) {
        case cv::CVID_Unknown:
            return cv::MS_no_nativeID_format;
        case cv::MS_Waters_raw_file:
        case cv::MS_ABI_WIFF_file:
        case cv::MS_ISB_mzXML_file:
        case cv::MS_Bruker_FID_file:
        case cv::MS_AB_SCIEX_TOF_TOF_T2D_file:
            return cv::MS_scan_number_only_nativeID_format;
        case cv::MS_Thermo_RAW_file:
            return cv::MS_Thermo_nativeID_format;
        case cv::MS_PSI_mzData_file:
            return cv::MS_spectrum_identifier_nativeID_format;
        case cv::MS_Bruker_Agilent_YEP_file:
            return cv::MS_Bruker_Agilent_YEP_nativeID_format;
        case cv::MS_Bruker_BAF_file:
            return cv::MS_Bruker_BAF_nativeID_format;
        case cv::MS_Mascot_MGF_file:
            return cv::MS_multiple_peak_list_nativeID_format;
        case cv::MS_Agilent_MassHunter_file:
            return cv::MS_Agilent_MassHunter_nativeID_format;
        default:
            // Any other parent (an mzML file among them): the scans' own numbers.
            return cv::MS_scan_number_only_nativeID_format;
    }
}

// The part of a source file that names the run, by its type; empty when the file does
// not name one.
std::string documentIdPart(CVID type, const SourceFile& sourceFile) {
    const std::string& name = sourceFile.name;
    const std::string& location = sourceFile.location;
    const std::string x = extensionOf(name);
    const std::string y = extensionOf(location);
    switch (type) {
        // A ".dat" inside a ".raw" folder names the run by the folder: location "C:/x/run1.raw"
        // gives "run1".
        case cv::MS_Waters_raw_file:
            return x == ".dat" && y == ".raw" ? stemOf(location) : std::string();
        case cv::MS_ABI_WIFF_file:
            return x == ".wiff" ? stemOf(name) : std::string();
        case cv::MS_Thermo_RAW_file:
            return x == ".raw" ? stemOf(name) : std::string();
        case cv::MS_PSI_mzData_file:
            return x == ".mzdata" ? stemOf(name) : std::string();
        case cv::MS_ISB_mzXML_file:
            if (x == ".mzxml" || x == ".d") return stemOf(name);
            // The name minus its 7-character ".mz.xml", case kept: "Run.MZ.XML" gives "Run".
            if (endsWithIgnoringCase(name, ".mz.xml")) return name.substr(0, name.size() - 7);
            return std::string();
        case cv::MS_Bruker_Agilent_YEP_file:
            return x == ".yep" && y == ".d" ? stemOf(location) : std::string();
        case cv::MS_Bruker_BAF_file:
            return x == ".baf" && y == ".d" ? stemOf(location) : std::string();
        case cv::MS_Bruker_FID_file:
            // Two levels above the location; finishHeader reduces these further across all FID
            // files.
            return parentPath(parentPath(location));
        case cv::MS_Mascot_MGF_file:
            return x == ".mgf" ? stemOf(name) : std::string();
        case cv::MS_Agilent_MassHunter_file:
            // A ".bin" file in an AcqData folder names the run by the folder above:
            // "C:/x/run2.d/AcqData" gives "run2".
            return x == ".bin" && lastComponent(location) == "AcqData" ? stemOf(parentPath(location)) : std::string();
        case cv::MS_AB_SCIEX_TOF_TOF_T2D_file:
            return location;
        default:
            return std::string();
    }
}

// position: the offset of the parentFile start tag, for the fault of its fileType.
void process_parentFile(const std::string& fileName, const std::string& fileType, const std::string& fileSha1,
                        MSData& msd, stream_offset position) {
    const std::size_t s = lastSeparator(fileName);
    std::string location, name;
    // Without a separator, or with one only at the very end, the whole text is the name and the
    // location stays empty; "C:\data\run.raw" splits into "C:\data" and "run.raw".
    if (s == std::string::npos || s + 1 == fileName.size()) {
        name = fileName;
    } else {
        location = fileName.substr(0, s);
        name = fileName.substr(s + 1);
    }
    SourceFilePtr sourceFile = std::make_shared<SourceFile>(name, name, location);
    msd.fileDescription.sourceFilePtrs.push_back(sourceFile);
    // An empty fileType says nothing about the parent; the scans are read all the same.
    if (!fileType.empty() && fileType != "RAWData" && fileType != "processedData")
        throw util::malformed_data_error("[Serializer_mzXML::process_parentFile] invalid value for fileType attribute",
                                         position);
    // fileSha1 is stored as given, an empty one included.
    sourceFile->set(cv::MS_SHA_1, fileSha1);
}

std::string sourceFilePath(const SourceFile& sourceFile) {
    // Joined with '/' whatever separator the file used; the result serves only to spot repeated
    // parents.
    return sourceFile.location.empty() ? sourceFile.name : sourceFile.location + "/" + sourceFile.name;
}

// Types and native-id formats of the source files, and the document id from them.
void finishHeader(MSData& msd) {
    std::vector<SourceFilePtr>& sourceFiles = msd.fileDescription.sourceFilePtrs;
    std::set<std::string> paths;
    for (const SourceFilePtr& sourceFile : sourceFiles) {
        if (!sourceFile) continue;
        // A repeated path collapses the list to its first entry, and the check stops there.
        if (!paths.insert(sourceFilePath(*sourceFile)).second) {
            sourceFiles.resize(1);
            break;
        }
    }

    std::set<std::string> fidLocations;
    for (const SourceFilePtr& sourceFile : sourceFiles) {
        if (!sourceFile) continue;
        // The native-id format is set for unknown types too, as no native-id format.
        const CVID type = fileTypeOf(sourceFile->name);
        if (type != cv::CVID_Unknown) sourceFile->set(type);
        sourceFile->set(translateSourceFileTypeToNativeIdFormat(type));
        // FID and T2D files each hold one spot, so their locations are gathered and the run is
        // named below by what they share.
        if (type == cv::MS_Bruker_FID_file || type == cv::MS_AB_SCIEX_TOF_TOF_T2D_file) {
            const std::string part = documentIdPart(type, *sourceFile);
            if (!part.empty()) fidLocations.insert(part);
        } else if (msd.id.empty()) {
            // The first other file that yields a non-empty part names the document; later files
            // are tried only while the id is still empty.
            msd.id = documentIdPart(type, *sourceFile);
        }
    }

    if (fidLocations.empty()) return;
    // Longest common prefix: that of the first and the last text in sorted order.
    const std::string& first = *fidLocations.begin();
    const std::string& last = *fidLocations.rbegin();
    std::size_t n = 0;
    while (n < first.size() && n < last.size() && first[n] == last[n]) ++n;
    std::string prefix = first.substr(0, n);
    // Parts "C:/exp/A" and "C:/exp/B" share "C:/exp/", which ends in a separator, so the id is
    // "exp"; "C:/exp/run_A" and "C:/exp/run_B" share the partial "C:/exp/run_", so the component
    // before it, "exp", is taken; a single location is its own prefix and also gives "exp".
    if (prefix.empty()) return;
    if (isSeparator(prefix.back())) {
        while (!prefix.empty() && isSeparator(prefix.back())) prefix.pop_back();
        msd.id = lastComponent(prefix);
    } else {
        msd.id = lastComponent(parentPath(prefix));
    }
}

// Finds or adds the software of this name and version and sets its texts.
SoftwarePtr addSoftware(MSData& msd, const data::CVTranslator& translator, const std::string& type,
                        const std::string& name, const std::string& version) {
    // Names the translator does not know give CVID_Unknown, which the matching below treats
    // specially.
    const CVID term = translator.translate(name);
    const std::string id = name + " software";
    SoftwarePtr software;
    // A candidate must share the version and the software term; the loop does not stop, so the
    // last match is the one used.
    for (const SoftwarePtr& candidate : msd.softwarePtrs) {
        if (!candidate || candidate->version != version) continue;
        if (candidate->cvParamChild(cv::MS_software).cvid != term) continue;
        // Names without a term are told apart by the id made from them; otherwise every
        // unknown name of one version would land in one entry.
        if (term == cv::CVID_Unknown && candidate->id != id) continue;
        software = candidate;
    }
    if (!software) {
        software = std::make_shared<Software>();
        msd.softwarePtrs.push_back(software);
    }
    // The id is set even on a found entry, and the adapter then sets name, version and type on it.
    software->id = id;
    LegacyAdapter_Software adapter(software, msd, translator);
    adapter.name(name);
    adapter.version(version);
    adapter.type(type);
    return software;
}

// ---------------------------------------------------------------------------------
// Handlers.

class Handler_msInstrument : public SAXParser::Handler {
public:
    // Handler_mzXML points this at the configuration it just added before each delegation; every
    // element here requires it.
    InstrumentConfiguration* instrumentConfiguration = nullptr;

    Handler_msInstrument(MSData& msd, const data::CVTranslator& translator) : msd_(msd), translator_(translator) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (!instrumentConfiguration)
            throw std::logic_error("[Serializer_mzXML::Handler_msInstrument] Null instrumentConfiguration.");
        const std::string value = text(attributes.value("value"));
        // Two forms: <msInstrument> with child elements that carry value attributes, and
        // <instrument> with attributes; each start clears texts left by a previous instrument.
        if (name == "msInstrument") {
            clearTexts();
        } else if (name == "instrument") {
            clearTexts();
            manufacturer_ = text(attributes.value("manufacturer"));
            model_ = text(attributes.value("model"));
            ionisation_ = text(attributes.value("ionisation"));
            analyzer_ = text(attributes.value("msType"));
        } else if (name == "msManufacturer") {
            manufacturer_ = value;
        } else if (name == "msModel") {
            model_ = value;
        } else if (name == "msIonisation") {
            ionisation_ = value;
        } else if (name == "msMassAnalyzer") {
            analyzer_ = value;
        } else if (name == "msDetector") {
            detector_ = value;
        } else if (name == "software") {
            // Software inside an instrument section is linked to that configuration as well as
            // added to the document.
            instrumentConfiguration->softwarePtr =
                addSoftware(msd_, translator_, text(attributes.value("type")), text(attributes.value("name")),
                            text(attributes.value("version")));
        } else if (name == "msResolution" || name == "operator" || name == "nameValue" || name == "comment") {
            // Allowed here; none of it goes into the configuration.
            return Status(Status::Delegate, &ignoreHandler_);
        } else {
            throw util::malformed_data_error("[Serializer_mzXML::Handler_msInstrument] Unexpected element name: " + name,
                                             position);
        }
        return Status::Ok;
    }

    Status endElement(const std::string& name, stream_offset) override {
        // At the end of either form the configuration gets source, analyzer and detector
        // components, each of order 1, filled by the adapter from the collected texts.
        if (name != "msInstrument" && name != "instrument") return Status::Ok;
        if (!instrumentConfiguration)
            throw std::logic_error("[Serializer_mzXML::Handler_msInstrument] Null instrumentConfiguration.");
        ComponentList& components = instrumentConfiguration->componentList;
        components.push_back(Component(ComponentType_Source, 1));
        components.push_back(Component(ComponentType_Analyzer, 1));
        components.push_back(Component(ComponentType_Detector, 1));

        LegacyAdapter_Instrument adapter(*instrumentConfiguration, translator_);
        adapter.manufacturerAndModel(manufacturer_, model_);
        // The model is compared after the adapter has set it; an LTQ Orbitrap XL analyzer written
        // as "FTMS" is recorded as orbitrap.
        if (adapter.model() == "LTQ Orbitrap XL" && analyzer_ == "FTMS") analyzer_ = "orbitrap";
        adapter.ionisation(ionisation_);
        adapter.analyzer(analyzer_);
        adapter.detector(detector_);
        return Status::Ok;
    }

private:
    void clearTexts() {
        manufacturer_.clear();
        model_.clear();
        ionisation_.clear();
        analyzer_.clear();
        detector_.clear();
    }

    MSData& msd_;
    const data::CVTranslator& translator_;
    std::string manufacturer_, model_, ionisation_, analyzer_, detector_;
    SAXParser::Handler ignoreHandler_;
};

class Handler_dataProcessing : public SAXParser::Handler {
public:
    Handler_dataProcessing(MSData& msd, const data::CVTranslator& translator) : msd_(msd), translator_(translator) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "dataProcessing") {
            // centroided "1" marks the file content as centroid; any other value marks it profile.
            msd_.fileDescription.fileContent.set(attributes.value("centroided") == "1" ? cv::MS_centroid_spectrum
                                                                                       : cv::MS_profile_spectrum);
        } else if (name == "software") {
            addSoftware(msd_, translator_, text(attributes.value("type")), text(attributes.value("name")),
                        text(attributes.value("version")));
        } else if (name == "processingOperation") {
        } else if (name == "comment") {
            return Status(Status::Delegate, &ignoreHandler_);
        } else {
            throw util::malformed_data_error(
                "[Serializer_mzXML::Handler_dataProcessing] Unexpected element name: " + name, position);
        }
        return Status::Ok;
    }

private:
    MSData& msd_;
    const data::CVTranslator& translator_;
    SAXParser::Handler ignoreHandler_;
};

// The schema revision the mzXML root names in its namespace or schema location
// (".../schema_revision/mzXML_3.2" gives "3.2"); empty when it names none.
std::string schemaRevision(const SAXParser::Attributes& attributes) {
    // xmlns is tried before the schema location; the first that yields a revision wins.
    for (const char* name : {"xmlns", "xsi:schemaLocation"}) {
        const std::string value = text(attributes.value(name));
        const std::size_t at = value.find("mzXML_");
        if (at == std::string::npos) continue;
        std::size_t end = at + 6;
        while (end < value.size() && ((value[end] >= '0' && value[end] <= '9') || value[end] == '.')) ++end;
        while (end > at + 6 && value[end - 1] == '.') --end;
        // Trailing dots are dropped, so "mzXML_3.2." gives "3.2"; "mzXML_" followed by no digit
        // yields nothing and the next attribute is tried.
        if (end > at + 6) return value.substr(at + 6, end - at - 6);
    }
    return std::string();
}

// The scanCount attribute of msRun when it is a number of scans; none when absent or
// anything else.
std::optional<std::size_t> declaredScanCount(std::string_view value) {
    std::size_t count = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), count);
    // "12" gives 12; "", "12a" and "-3" give none, because from_chars into an unsigned count takes
    // no sign.
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) return std::nullopt;
    return count;
}

class Handler_mzXML : public SAXParser::Handler {
public:
    // Passed to the spectrum list that scans as it reads.
    std::optional<std::size_t> scanCount;  // what msRun declares

    Handler_mzXML(MSData& msd, const data::CVTranslator& translator)
        : msd_(msd), instrumentHandler_(msd, translator), dataProcessingHandler_(msd, translator) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "mzXML") {
            // Empty when the root names no schema revision.
            msd_.readRecord.version = schemaRevision(attributes);
            return Status::Ok;
        }
        if (name == "msRun") {
            scanCount = declaredScanCount(attributes.value("scanCount"));
            return Status::Ok;
        }
        if (name == "parentFile") {
            process_parentFile(text(attributes.value("fileName")), text(attributes.value("fileType")),
                               text(attributes.value("fileSha1")), msd_, position);
            return Status::Ok;
        }
        if (name == "msInstrument" || name == "instrument") {
            // The id comes from msInstrumentID, id or ID in that order, else "IC1"; the
            // configuration is added before its content is read so the child handler fills it in
            // place.
            std::string id = "IC1";
            if (attributes.contains("msInstrumentID"))
                id = text(attributes.value("msInstrumentID"));
            else if (attributes.contains("id"))
                id = text(attributes.value("id"));
            else if (attributes.contains("ID"))
                id = text(attributes.value("ID"));
            msd_.instrumentConfigurationPtrs.push_back(std::make_shared<InstrumentConfiguration>(id));
            instrumentHandler_.instrumentConfiguration = msd_.instrumentConfigurationPtrs.back().get();
            return Status(Status::Delegate, &instrumentHandler_);
        }
        if (name == "dataProcessing") return Status(Status::Delegate, &dataProcessingHandler_);
        // The header ends at the first scan, at the index, or, in a run without scans or
        // index, at what follows the run.
        if (name == "scan" || name == "index" || name == "sha1" || name == "indexOffset") {
            // finishHeader runs here, and Done stops the parse, leaving the scans to the spectrum
            // list.
            finishHeader(msd_);
            return Status::Done;
        }
        // Their content is not used.
        if (name == "separation" || name == "spotting") return Status(Status::Delegate, &ignoreHandler_);
        // Any other element before the first scan is a fault at its offset.
        throw util::malformed_data_error("[Serializer_mzXML::Handler_mzXML] Unexpected element name: " + name, position);
    }

private:
    MSData& msd_;
    Handler_msInstrument instrumentHandler_;
    Handler_dataProcessing dataProcessingHandler_;
    SAXParser::Handler ignoreHandler_;
};

}  // namespace

Serializer_mzXML::Serializer_mzXML(const Config& config) : impl_(std::make_shared<Impl>(config)) {}

void Serializer_mzXML::read(std::shared_ptr<std::istream> is, MSData& msd) const {
    // Wraps the stream in an input source so both overloads share one path.
    read(util::InputSource::over(std::move(is)), msd);
}

void Serializer_mzXML::read(std::shared_ptr<util::InputSource> source, MSData& msd) const {
    // A null source is a usage fault; a stream already failed is a document fault.
    if (!source) throw std::invalid_argument("[Serializer_mzXML::read()] Bad istream.");
    if (!*source->stream()) throw util::malformed_data_error("[Serializer_mzXML::read()] Bad istream.");
    std::istream& is = *source->stream();
    // Parsing always starts at offset 0 whatever the stream's position, so a second read over the
    // same source begins at the top.
    is.seekg(0);
    Handler_mzXML handler(msd, impl_->translator);
    SAXParser::parse(is, handler);
    // scanAsRead gives a list that scans the document as its scans are read, told the declared
    // count; otherwise config.indexed decides whether the stored index is tried.
    msd.run.spectrumListPtr = impl_->config.scanAsRead ? SpectrumList_mzXML::createScanned(source, msd, handler.scanCount)
                                                       : SpectrumList_mzXML::create(source, msd, impl_->config.indexed);
}

}  // namespace msdata
}  // namespace kavro
