// mzML handlers of parameters and of the document header lists.
#include <cstdint>
#include <string>
#include <string_view>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTermInfo.hpp"
#include "data/Conversions.hpp"
#include "msdata/mzml/Attributes.hpp"
#include "msdata/mzml/Handlers.hpp"
#include "msdata/codec/Numpress.hpp"

namespace kavro {
namespace msdata {
namespace IO {

using namespace detail;
using namespace std::string_view_literals;

namespace {

// The term of an accession such as "MS:1000511": the CVID of its term record. The usual
// forms, "MS:" or "UO:" and up to nine digits, are computed without the text lookup (to
// the same record); everything else goes through it and its errors. The MS-Numpress
// terms are their accession number even without a record.
cv::CVID termOf(std::string_view accession) {
    // The fast path takes a two-letter prefix, a colon and one to nine digits (12 − 3 = 9), so the
    // number cannot overflow. "MS:1000511" (size 10) qualifies; "MS:" (size 3) and longer or odd
    // forms go to the text lookup below.
    if (accession.size() > 3 && accession.size() <= 12 && accession[2] == ':') {
        // A negative index marks the prefix as unknown to the fast path and sends the accession to
        // the text lookup.
        int prefix = cv::prefixIndex(accession.substr(0, 2));
        std::int64_t number = 0;
        // The loop stops at the first non-digit because it sets prefix to -1.
        for (std::size_t i = 3; prefix >= 0 && i < accession.size(); ++i) {
            const char c = accession[i];
            // The bad character is still folded into number on the next line, but that number is
            // discarded once prefix is -1.
            if (c < '0' || c > '9') prefix = -1;
            // For "MS:1000511" number grows as 1, 10, 100, …, 1000511.
            number = number * 10 + (c - '0');
        }
        if (prefix >= 0) {
            // cvidValue packs the prefix index and the number into one CVID value, which the text
            // lookup would also reach.
            const cv::CVID cvid = static_cast<cv::CVID>(cv::cvidValue(prefix, number));
            // Compression terms newer than the vocabulary keep their number.
            if (numpress::termOf(cvid).kind != numpress::None) return cvid;
            // For any other term the record's CVID is returned, so the result matches what the
            // text lookup at the end would give.
            return cv::termRecord(cvid).cvid;
        }
    }
    // Other prefixes, long numbers and non-digit text reach the record lookup by text; its
    // malformed_data_error is placed by readTerm.
    return cv::termRecord(std::string(accession)).cvid;
}

// Reads the term of an accession attribute into term; false (term unchanged) when the
// attribute is absent or empty. An accession the lookup cannot split is a fault of the
// start tag at position.
bool readTerm(const Attributes& attributes, std::string_view name, cv::CVID& term, minimxml::stream_offset position) {
    // An absent attribute and an empty one both give an empty view here, so they are treated
    // alike.
    std::string_view accession = attributes.value(name);
    if (accession.empty()) return false;
    // termOf's failure has no place of its own; rethrowing with position ties it to the start tag
    // being read.
    try {
        term = termOf(accession);
    } catch (const util::malformed_data_error& e) {
        throw util::malformed_data_error(e.what(), position);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Parameters

Handler::Status HandlerCVParam::startElement(const std::string& name, const Attributes& attributes,
                                             stream_offset position) {
    // The parent handler must set cvParam before delegating; a null target is reported instead of
    // written through.
    if (!cvParam) throwNull("HandlerCVParam", "cvParam");
    // Only the cvParam start tag itself reaches this handler; any nested element is an error.
    if (name != "cvParam"sv) throwUnexpected("HandlerCVParam", name, position);
    // Absent accessions leave the fields as they were, which for a freshly emplaced CVParam are
    // its defaults.
    readTerm(attributes, "accession", cvParam->cvid, position);
    getAttribute(attributes, "value", cvParam->value);
    readTerm(attributes, "unitAccession", cvParam->units, position);
    return Status::Ok;
}

// Filled like HandlerCVParam, but the parameter is named by free text and only its unit is a term.
Handler::Status HandlerUserParam::startElement(const std::string& name, const Attributes& attributes,
                                               stream_offset position) {
    if (!userParam) throwNull("HandlerUserParam", "userParam");
    if (name != "userParam"sv) throwUnexpected("HandlerUserParam", name, position);
    getAttribute(attributes, "name", userParam->name);
    getAttribute(attributes, "value", userParam->value);
    getAttribute(attributes, "type", userParam->type);
    readTerm(attributes, "unitAccession", userParam->units, position);
    return Status::Ok;
}

Handler::Status HandlerParamContainer::startElement(const std::string& name, const Attributes& attributes,
                                                    stream_offset position) {
    // Subclasses assign paramContainer just before calling this method, so it always points at the
    // object whose element is open.
    if (!paramContainer) throwNull("HandlerParamContainer", "paramContainer");
    if (name == "cvParam"sv) {
        // Room for a few at once: most elements hold several, and each growth moves them all.
        if (paramContainer->cvParams.empty()) paramContainer->cvParams.reserve(4);
        // The child handler gets a pointer to the new back element; it stays valid only until the
        // next parameter is added, which happens after this one's element has closed.
        paramContainer->cvParams.emplace_back();
        handlerCVParam_.cvParam = &paramContainer->cvParams.back();
        return Status(Status::Delegate, &handlerCVParam_);
    }
    if (name == "userParam"sv) {
        // The same pattern as cvParam, without reserving.
        paramContainer->userParams.emplace_back();
        handlerUserParam_.userParam = &paramContainer->userParams.back();
        return Status(Status::Delegate, &handlerUserParam_);
    }
    if (name == "referenceableParamGroupRef"sv) {
        // readReference fills group from the "ref" attribute; a reference it leaves empty is not
        // added, so the group list never holds null entries from here.
        ParamGroupPtr group;
        readReference(attributes, "ref", group);
        if (group) paramContainer->paramGroupPtrs.push_back(group);
        return Status::Ok;
    }
    // Any other child of a parameter container is rejected with its position.
    throwUnknown("HandlerParamContainer", name, position);
}

Handler::Status HandlerNamedParamContainer::startElement(const std::string& name, const Attributes& attributes,
                                                         stream_offset position) {
    // The element named elementName_ is this handler's own start tag and carries nothing;
    // everything inside it is treated as parameters.
    if (name == elementName_) return Status::Ok;
    return HandlerParamContainer::startElement(name, attributes, position);
}

// ---------------------------------------------------------------------------------
// Header elements

Handler::Status HandlerCV::startElement(const std::string& name, const Attributes& attributes, stream_offset position) {
    if (!cv) throwNull("HandlerCV", "cv");
    if (name != "cv"sv) throwUnexpected("HandlerCV", name, position);
    // The id goes through decodedAttribute, unlike the other attributes, and is kept unchanged
    // when absent.
    if (attributes.contains("id")) cv->id = decodedAttribute(attributes, "id");
    getAttribute(attributes, "fullName", cv->fullName);
    getAttribute(attributes, "version", cv->version);
    getAttribute(attributes, "URI", cv->URI);
    return Status::Ok;
}

Handler::Status HandlerParamGroup::startElement(const std::string& name, const Attributes& attributes,
                                                stream_offset position) {
    if (!paramGroup) throwNull("HandlerParamGroup", "paramGroup");
    if (name == "referenceableParamGroup"sv) {
        // The group's id is the key that referenceableParamGroupRef elements elsewhere use to find
        // it.
        if (attributes.contains("id")) paramGroup->id = decodedAttribute(attributes, "id");
        return Status::Ok;
    }
    // Re-pointing the base at the group on every child keeps it right even if the handler is
    // reused for another group.
    paramContainer = paramGroup;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerSourceFile::startElement(const std::string& name, const Attributes& attributes,
                                                stream_offset position) {
    if (!sourceFile) throwNull("HandlerSourceFile", "sourceFile");
    if (name == "sourceFile"sv) {
        // The sourceFile start tag carries the file's identity; its children are parameters
        // handled by the base.
        if (attributes.contains("id")) sourceFile->id = decodedAttribute(attributes, "id");
        getAttribute(attributes, "name", sourceFile->name);
        getAttribute(attributes, "location", sourceFile->location);
        return Status::Ok;
    }
    paramContainer = sourceFile;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerFileDescription::startElement(const std::string& name, const Attributes&,
                                                     stream_offset position) {
    if (!fileDescription) throwNull("HandlerFileDescription", "fileDescription");
    // Wrapper elements carry no data; their children arrive as separate start tags below.
    if (name == "fileDescription"sv || name == "sourceFileList"sv) return Status::Ok;
    if (name == "fileContent"sv) {
        // fileContent is a single member, so the delegate points at it directly without adding
        // anything.
        handlerFileContent_.paramContainer = &fileDescription->fileContent;
        return Status(Status::Delegate, &handlerFileContent_);
    }
    if (name == "sourceFile"sv) {
        // Source files are held by shared pointer, so the raw pointer handed to the child stays
        // valid even when the vector grows.
        fileDescription->sourceFilePtrs.push_back(std::make_shared<SourceFile>());
        handlerSourceFile_.sourceFile = fileDescription->sourceFilePtrs.back().get();
        return Status(Status::Delegate, &handlerSourceFile_);
    }
    if (name == "contact"sv) {
        // Contacts are stored by value; the pointer to back() is used only until this contact's
        // element closes.
        fileDescription->contacts.emplace_back();
        handlerContact_.paramContainer = &fileDescription->contacts.back();
        return Status(Status::Delegate, &handlerContact_);
    }
    // Any other element under fileDescription is rejected with its position.
    throwUnknown("HandlerFileDescription", name, position);
}

Handler::Status HandlerSample::startElement(const std::string& name, const Attributes& attributes,
                                            stream_offset position) {
    if (!sample) throwNull("HandlerSample", "sample");
    if (name == "sample"sv) {
        if (attributes.contains("id")) sample->id = decodedAttribute(attributes, "id");
        getAttribute(attributes, "name", sample->name);
        return Status::Ok;
    }
    paramContainer = sample;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerComponent::startElement(const std::string& name, const Attributes& attributes,
                                               stream_offset position) {
    if (!component) throwNull("HandlerComponent", "component");
    // The parent delegates at the component's own start tag, so its source, analyzer or detector
    // tag arrives here first.
    if (name == "source"sv || name == "analyzer"sv || name == "detector"sv) {
        // data::toInt's failure on non-numeric text propagates as it is; without the attribute the
        // order set at construction stays.
        if (attributes.contains("order")) component->order = data::toInt(std::string(attributes.value("order")));
        return Status::Ok;
    }
    paramContainer = component;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerComponentList::startElement(const std::string& name, const Attributes&, stream_offset position) {
    if (!componentList) throwNull("HandlerComponentList", "componentList");
    if (name == "componentList"sv) return Status::Ok;
    // The element name alone selects the component type; nothing is read from its attributes here.
    ComponentType type;
    if (name == "source"sv)
        type = ComponentType_Source;
    else if (name == "analyzer"sv)
        type = ComponentType_Analyzer;
    else if (name == "detector"sv)
        type = ComponentType_Detector;
    else
        throwUnexpected("HandlerComponentList", name, position);
    // The new component is appended before delegating, so it is in the list even if its element
    // holds nothing.
    componentList->push_back(Component(type, 1));
    handlerComponent_.component = &componentList->back();
    return Status(Status::Delegate, &handlerComponent_);
}

Handler::Status HandlerInstrumentConfiguration::startElement(const std::string& name, const Attributes& attributes,
                                                             stream_offset position) {
    if (!instrumentConfiguration) throwNull("HandlerInstrumentConfiguration", "instrumentConfiguration");
    if (name == "instrumentConfiguration"sv) {
        if (attributes.contains("id")) instrumentConfiguration->id = decodedAttribute(attributes, "id");
        return Status::Ok;
    }
    if (name == "componentList"sv) {
        // The list is a member of the configuration, so the delegate writes into it in place.
        handlerComponentList_.componentList = &instrumentConfiguration->componentList;
        return Status(Status::Delegate, &handlerComponentList_);
    }
    if (name == "softwareRef"sv) {
        // Only the reference is stored; the software element itself is read elsewhere.
        readReference(attributes, "ref", instrumentConfiguration->softwarePtr);
        return Status::Ok;
    }
    paramContainer = instrumentConfiguration;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerSoftware::startElement(const std::string& name, const Attributes& attributes,
                                              stream_offset position) {
    if (!software) throwNull("HandlerSoftware", "software");
    if (name == "software"sv) {
        if (attributes.contains("id")) software->id = decodedAttribute(attributes, "id");
        getAttribute(attributes, "version", software->version);
        return Status::Ok;
    }
    // mzML 1.0 names the software by a softwareParam child: its accession sets the software's term
    // and its version overrides the one on the software tag.
    if (version == 1 && name == "softwareParam"sv) {
        cv::CVID term = cv::CVID_Unknown;
        // Without an accession nothing is set, so the software keeps any term it already has.
        if (readTerm(attributes, "accession", term, position)) software->set(term);
        getAttribute(attributes, "version", software->version);
        return Status::Ok;
    }
    paramContainer = software;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerProcessingMethod::startElement(const std::string& name, const Attributes& attributes,
                                                      stream_offset position) {
    if (!processingMethod) throwNull("HandlerProcessingMethod", "processingMethod");
    if (name == "processingMethod"sv) {
        if (attributes.contains("order"))
            processingMethod->order = data::toInt(std::string(attributes.value("order")));
        // A processing method without its own softwareRef falls back to the dataProcessing's
        // reference, stored by HandlerDataProcessing for version 1.
        readReference(attributes, "softwareRef", processingMethod->softwarePtr);
        if (!processingMethod->softwarePtr && !defaultSoftwareRef.empty())
            processingMethod->softwarePtr = std::make_shared<Software>(defaultSoftwareRef);
        return Status::Ok;
    }
    paramContainer = processingMethod;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerDataProcessing::startElement(const std::string& name, const Attributes& attributes,
                                                    stream_offset position) {
    if (!dataProcessing) throwNull("HandlerDataProcessing", "dataProcessing");
    if (name == "dataProcessing"sv) {
        if (attributes.contains("id")) dataProcessing->id = decodedAttribute(attributes, "id");
        // In mzML 1.0 the software reference sits on dataProcessing; it is passed down for the
        // processing methods that lack their own.
        if (version == 1) {
            std::string_view softwareRef = attributes.value("softwareRef");
            if (!softwareRef.empty()) handlerProcessingMethod_.defaultSoftwareRef.assign(softwareRef);
        }
        return Status::Ok;
    }
    if (name == "processingMethod"sv) {
        // Each processing method gets its own entry before delegating, in document order.
        dataProcessing->processingMethods.emplace_back();
        handlerProcessingMethod_.processingMethod = &dataProcessing->processingMethods.back();
        return Status(Status::Delegate, &handlerProcessingMethod_);
    }
    // Any other element under dataProcessing is rejected with its position.
    throwUnexpected("HandlerDataProcessing", name, position);
}

Handler::Status HandlerScanSettings::startElement(const std::string& name, const Attributes& attributes,
                                                  stream_offset position) {
    if (!scanSettings) throwNull("HandlerScanSettings", "scanSettings");
    // acquisitionSettings is the mzML 1.0 name of this element and is accepted only for version 1.
    if (name == "scanSettings"sv || (version == 1 && name == "acquisitionSettings"sv)) {
        if (attributes.contains("id")) scanSettings->id = decodedAttribute(attributes, "id");
        return Status::Ok;
    }
    // Wrapper elements carry no data; their children are handled separately.
    if (name == "sourceFileRefList"sv || name == "targetList"sv) return Status::Ok;
    if (name == "sourceFileRef"sv) {
        SourceFilePtr sourceFile;
        readReference(attributes, "ref", sourceFile);
        // A reference that readReference leaves empty is not stored.
        if (sourceFile) scanSettings->sourceFilePtrs.push_back(sourceFile);
        return Status::Ok;
    }
    if (name == "target"sv) {
        scanSettings->targets.emplace_back();
        // Targets are plain parameter containers, each in its own new entry.
        handlerTarget_.paramContainer = &scanSettings->targets.back();
        return Status(Status::Delegate, &handlerTarget_);
    }
    // Parameters directly on scanSettings are accepted only in imaging mode; otherwise any
    // unrecognised child is an error.
    if (imaging) {
        paramContainer = scanSettings;
        return HandlerParamContainer::startElement(name, attributes, position);
    }
    throwUnexpected("HandlerScanSettings", name, position);
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
