// mzML handlers of the document, its run and its in-memory lists, and the read
// operations that run them.
#include <optional>
#include <string>
#include <string_view>

#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/mzml/Attributes.hpp"
#include "msdata/mzml/Handlers.hpp"
#include "msdata/model/References.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace IO {

using namespace detail;
using namespace std::string_view_literals;

namespace {

// Compares only the first three characters: "1.0", "1.0.0" and "1.01" all match; "1.1.0", "1." and
// the empty text do not.
bool beginsWith10(const std::string& version) { return version.compare(0, 3, "1.0") == 0; }

// The version text named by an xsi:schemaLocation value: the last "/"-separated part of
// the text after its first blank, without its first and last 4 characters
// (".../mzML1.1.0.xsd" gives "1.1.0"). A part of 4 to 7 characters gives what follows
// its first 4; a shorter one names no version: util::malformed_data_error at `position`
// (the mzML start tag).
std::string versionOfSchemaLocation(const std::string& schemaLocation, minimxml::stream_offset position) {
    // Only the first blank splits the value; with several namespace and location pairs the rest is
    // one text whose last "/" part is taken. Example: "ns dir/mzML1.0.0.xsd" gives
    // "dir/mzML1.0.0.xsd", then "mzML1.0.0.xsd", then "1.0.0".
    const std::size_t blank = schemaLocation.find(' ');
    const std::string schema = blank == std::string::npos ? schemaLocation : schemaLocation.substr(blank + 1);
    const std::size_t slash = schema.rfind('/');
    const std::string file = slash == std::string::npos ? schema : schema.substr(slash + 1);
    if (file.size() < 4)
        throw util::malformed_data_error("[HandlerMSData] xsi:schemaLocation names no schema version: " + schemaLocation,
                                         position);
    // For 4 to 7 characters, size() - 8 wraps around to a huge count, which substr clips at the
    // end: "mzML1" gives "1".
    return file.substr(4, file.size() - 8);
}

// Ends the message that refuses a document of the pre-release schema.
const char preReleaseText[] = ", a pre-release form of mzML that kavro does not read (it reads mzML 1.0 and 1.1).";

}  // namespace

// Gives 1 exactly when the stored version text begins with "1.0", the same test the mzML start tag
// uses to switch a handler to 1.0 names.
int schemaVersion(const MSData& msd) { return beginsWith10(msd.version()) ? 1 : 0; }

// ---------------------------------------------------------------------------------
// In-memory lists

Handler::Status HandlerSpectrumListSimple::startElement(const std::string& name, const Attributes& attributes,
                                                        stream_offset position) {
    if (!spectrumListSimple) throwNull("HandlerSpectrumListSimple", "spectrumListSimple");
    if (name == "spectrumList"sv) {
        // An absent or empty reference leaves dp as it was.
        readReference(attributes, "defaultDataProcessingRef", spectrumListSimple->dp);
        return Status::Ok;
    }
    if (name == "spectrum"sv) {
        // The handler gets a pointer to the heap spectrum, not to the vector slot, so later
        // push_backs do not move it.
        spectrumListSimple->spectra.push_back(std::make_shared<Spectrum>());
        handlerSpectrum_.spectrum = spectrumListSimple->spectra.back().get();
        // One handler serves every spectrum, so each field is set again here; msd stays null, so
        // binary arrays decode without their referenced groups resolved first.
        handlerSpectrum_.getBinaryData = true;
        handlerSpectrum_.msd = nullptr;
        // Passes the 1.0 switch down so the spectrum accepts 1.0 names.
        handlerSpectrum_.version = version;
        return Status(Status::Delegate, &handlerSpectrum_);
    }
    throwUnexpected("HandlerSpectrumListSimple", name, position);
}

Handler::Status HandlerChromatogramListSimple::startElement(const std::string& name, const Attributes& attributes,
                                                            stream_offset position) {
    if (!chromatogramListSimple) throwNull("HandlerChromatogramListSimple", "chromatogramListSimple");
    if (name == "chromatogramList"sv) {
        readReference(attributes, "defaultDataProcessingRef", chromatogramListSimple->dp);
        return Status::Ok;
    }
    if (name == "chromatogram"sv) {
        chromatogramListSimple->chromatograms.push_back(std::make_shared<Chromatogram>());
        // The reused chromatogram handler is retargeted at the new chromatogram, which the list
        // keeps alive.
        handlerChromatogram_.chromatogram = chromatogramListSimple->chromatograms.back().get();
        handlerChromatogram_.getBinaryData = true;
        return Status(Status::Delegate, &handlerChromatogram_);
    }
    throwUnexpected("HandlerChromatogramListSimple", name, position);
}

// ---------------------------------------------------------------------------------
// Run and document

Handler::Status HandlerRun::startElement(const std::string& name, const Attributes& attributes,
                                         stream_offset position) {
    if (!run) throwNull("HandlerRun", "run");
    if (name == "run"sv) {
        // The id is replaced only when the attribute is present; an empty id attribute still sets
        // it.
        if (attributes.contains("id")) run->id = decodedAttribute(attributes, "id");
        getAttribute(attributes, "startTimeStamp", run->startTimeStamp);
        readReference(attributes, "defaultInstrumentConfigurationRef", run->defaultInstrumentConfigurationPtr);
        readReference(attributes, "sampleRef", run->samplePtr);
        readReference(attributes, "defaultSourceFileRef", run->defaultSourceFilePtr);
        return Status::Ok;
    }
    if (name == "spectrumList"sv) {
        // Done instead of Delegate means no in-memory list is built. When the caller asked for it,
        // the start tag's offset and its count are noted; the count is none when absent or not a
        // whole number.
        if (spectrumListFlag == IgnoreSpectrumList) {
            if (spectrumListStart) {
                spectrumListStart->found = true;
                spectrumListStart->position = position;
                spectrumListStart->count = declaredCount(attributes);
            }
            return Status::Done;
        }
        // run owns the new list through its shared pointer; the child handler fills it through a
        // raw one, valid while run keeps it.
        auto list = std::make_shared<SpectrumListSimple>();
        run->spectrumListPtr = list;
        handlerSpectrumListSimple_.spectrumListSimple = list.get();
        handlerSpectrumListSimple_.version = version;
        return Status(Status::Delegate, &handlerSpectrumListSimple_);
    }
    // The chromatogram list is always read into memory, whatever spectrumListFlag says.
    if (name == "chromatogramList"sv) {
        auto list = std::make_shared<ChromatogramListSimple>();
        run->chromatogramListPtr = list;
        handlerChromatogramListSimple_.chromatogramListSimple = list.get();
        return Status(Status::Delegate, &handlerChromatogramListSimple_);
    }
    // mzML 1.0 only: the sourceFileRefList wrapper is accepted, and each sourceFileRef with a
    // nonempty ref overwrites the default source file, so the last one wins.
    if (version == 1 && name == "sourceFileRefList"sv) return Status::Ok;
    if (version == 1 && name == "sourceFileRef"sv) {
        readReference(attributes, "ref", run->defaultSourceFilePtr);
        return Status::Ok;
    }
    // Every other name goes to the parameter container with run as its target, which takes
    // cvParam, userParam and referenceableParamGroupRef and throws on the rest.
    paramContainer = run;
    return HandlerParamContainer::startElement(name, attributes, position);
}

HandlerMSData::HandlerMSData(MSData* msd_, SpectrumListFlag spectrumListFlag, SpectrumListStart* spectrumListStart)
    : msd(msd_), spectrumListFlag_(spectrumListFlag), spectrumListStart_(spectrumListStart) {}

Handler::Status HandlerMSData::startElement(const std::string& name, const Attributes& attributes,
                                            stream_offset position) {
    if (!msd) throwNull("HandlerMSData", "msd");
    if (name == "mzML"sv) {
        getAttribute(attributes, "accession", msd->accession);
        getAttribute(attributes, "id", msd->id);
        // xsi:schemaLocation outranks the version attribute; with neither, the version msd already
        // had is kept.
        const std::string schemaLocation(attributes.value("xsi:schemaLocation"));
        if (!schemaLocation.empty()) {
            msd->setVersion(versionOfSchemaLocation(schemaLocation, position));
        } else if (attributes.contains("version")) {
            msd->setVersion(std::string(attributes.value("version")));
        }
        // Refuses a version beginning "0.", such as "0.99.1", whichever attribute gave it.
        if (msd->version().compare(0, 2, "0.") == 0)
            throw util::unsupported_format_error("[HandlerMSData] mzML " + msd->version() + preReleaseText);
        // Only ever set to 1 here; read builds a fresh handler for each document, so no earlier
        // version carries over.
        if (beginsWith10(msd->version())) version = 1;
        return Status::Ok;
    }
    // The header list of the pre-release schema, whatever version the root states.
    if (name == "instrumentList"sv)
        throw util::unsupported_format_error("[HandlerMSData] <instrumentList> at offset " + std::to_string(position) +
                                             " belongs to mzML 0.99" + preReleaseText);
    // Wrapper lists only: their children come back to this handler one by one.
    // acquisitionSettingsList is a wrapper only in 1.0; in 1.1 it reaches throwUnexpected.
    if (name == "cvList"sv || name == "referenceableParamGroupList"sv || name == "sampleList"sv ||
        name == "instrumentConfigurationList"sv || name == "softwareList"sv || name == "dataProcessingList"sv ||
        name == "scanSettingsList"sv || (version == 1 && name == "acquisitionSettingsList"sv))
        return Status::Ok;
    if (name == "cv"sv) {
        // The pointer into cvs is used only while this cv element is parsed, before the next cv is
        // added.
        msd->cvs.emplace_back();
        handlerCV_.cv = &msd->cvs.back();
        return Status(Status::Delegate, &handlerCV_);
    }
    if (name == "fileDescription"sv) {
        handlerFileDescription_.fileDescription = &msd->fileDescription;
        return Status(Status::Delegate, &handlerFileDescription_);
    }
    if (name == "referenceableParamGroup"sv) {
        // Appended empty and filled in place by the delegated handler through a raw pointer to the
        // shared object.
        msd->paramGroupPtrs.push_back(std::make_shared<ParamGroup>());
        handlerParamGroup_.paramGroup = msd->paramGroupPtrs.back().get();
        return Status(Status::Delegate, &handlerParamGroup_);
    }
    if (name == "sample"sv) {
        msd->samplePtrs.push_back(std::make_shared<Sample>());
        handlerSample_.sample = msd->samplePtrs.back().get();
        return Status(Status::Delegate, &handlerSample_);
    }
    if (name == "instrumentConfiguration"sv) {
        msd->instrumentConfigurationPtrs.push_back(std::make_shared<InstrumentConfiguration>());
        handlerInstrumentConfiguration_.instrumentConfiguration = msd->instrumentConfigurationPtrs.back().get();
        return Status(Status::Delegate, &handlerInstrumentConfiguration_);
    }
    if (name == "software"sv) {
        msd->softwarePtrs.push_back(std::make_shared<Software>());
        handlerSoftware_.software = msd->softwarePtrs.back().get();
        // Of the header handlers, only those that know 1.0 names get the version.
        handlerSoftware_.version = version;
        return Status(Status::Delegate, &handlerSoftware_);
    }
    if (name == "dataProcessing"sv) {
        msd->dataProcessingPtrs.push_back(std::make_shared<DataProcessing>());
        handlerDataProcessing_.dataProcessing = msd->dataProcessingPtrs.back().get();
        handlerDataProcessing_.version = version;
        return Status(Status::Delegate, &handlerDataProcessing_);
    }
    // In 1.0 the acquisitionSettings element is stored as a ScanSettings object.
    if (name == "scanSettings"sv || (version == 1 && name == "acquisitionSettings"sv)) {
        msd->scanSettingsPtrs.push_back(std::make_shared<ScanSettings>());
        handlerScanSettings_.scanSettings = msd->scanSettingsPtrs.back().get();
        handlerScanSettings_.version = version;
        // imaging decides whether the settings' parameters are kept or refused.
        handlerScanSettings_.imaging = imaging;
        return Status(Status::Delegate, &handlerScanSettings_);
    }
    if (name == "run"sv) {
        // The run handler gets the flag and start record given at construction, plus the version.
        handlerRun_.run = &msd->run;
        handlerRun_.spectrumListFlag = spectrumListFlag_;
        handlerRun_.spectrumListStart = spectrumListStart_;
        handlerRun_.version = version;
        return Status(Status::Delegate, &handlerRun_);
    }
    throwUnexpected("HandlerMSData", name, position);
}

// ---------------------------------------------------------------------------------
// Read operations

void read(std::istream& is, MSData& msd, SpectrumListFlag spectrumListFlag, SpectrumListStart* start,
          bool imaging) {
    HandlerMSData handler(&msd, spectrumListFlag, start);
    // Backslash quote escaping is switched off for imzML documents and on for mzML.
    handler.backslashEscapesQuotes = !imaging;
    handler.imaging = imaging;
    minimxml::SAXParser::parse(is, handler);
    // Runs only after the whole parse, when every object a stub may name is in msd, and replaces
    // the stubs with those objects.
    References::resolve(msd);
}

bool read(std::istream& is, Spectrum& spectrum, bool getBinaryData, int version, const MSData* msd) {
    // Builds a fresh handler per call, so nothing is reused between spectra; the SpectrumReading
    // form reuses one.
    HandlerSpectrum handler;
    handler.spectrum = &spectrum;
    handler.getBinaryData = getBinaryData;
    handler.msd = msd;
    handler.version = version;
    minimxml::SAXParser::parse(is, handler);
    // True when getBinaryData was false and the parse stopped at the first binaryDataArray.
    return handler.stoppedAtBinaryData;
}

// A SpectrumReading keeps this across calls, so successive spectra reuse one handler (with its
// binary decoding scratch) and the parser's buffers.
struct SpectrumReading::Impl {
    std::optional<HandlerSpectrum> handler;
    minimxml::SAXParser::ParseBuffers buffers;
};

SpectrumReading::SpectrumReading() : impl_(std::make_unique<Impl>()) {}

SpectrumReading::~SpectrumReading() = default;

bool read(std::istream& is, Spectrum& spectrum, SpectrumReading& reading, bool getBinaryData, int version,
          const MSData* msd) {
    SpectrumReading::Impl& kept = reading.impl();
    // Built on first use, and again after a failed read has reset it.
    if (!kept.handler) kept.handler.emplace();
    HandlerSpectrum& handler = *kept.handler;
    handler.spectrum = &spectrum;
    handler.getBinaryData = getBinaryData;
    handler.msd = msd;
    handler.version = version;
    // Reset because the handler is reused; otherwise a stop at binary data in the previous read
    // would be reported again.
    handler.stoppedAtBinaryData = false;
    try {
        minimxml::SAXParser::parse(is, handler, kept.buffers);
    } catch (...) {
        // A read cut short may leave a handler halfway through an element: the next
        // read starts with fresh ones.
        kept.handler.reset();
        throw;
    }
    return handler.stoppedAtBinaryData;
}

// No msd is given, so the arrays' referenced groups are not resolved before decoding, and all
// references stay stubs for the caller to resolve, as the chromatogram list does.
void read(std::istream& is, Chromatogram& chromatogram, bool getBinaryData) {
    HandlerChromatogram handler;
    handler.chromatogram = &chromatogram;
    handler.getBinaryData = getBinaryData;
    minimxml::SAXParser::parse(is, handler);
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
