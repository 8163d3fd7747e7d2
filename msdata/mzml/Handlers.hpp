// The SAX handlers that read mzML elements into the document model, one per element
// kind.
//
// Every handler fills the model object its public target pointer names; the parent sets
// that pointer (and, where it matters, the child's version) just before it delegates an
// element. A parent owns one handler per child kind and reuses it for every child
// element of that kind. A handler whose target is null throws "[IO::HandlerX] Null x.";
// an element a handler does not accept throws its "Unexpected element name: " or
// "Unknown element " message followed by the name.
//
// References to other objects by id (attributes ending in Ref, referenceableParamGroupRef)
// are stored as stubs: new objects that carry only the id, replaced later by the
// document's own objects (References::resolve). Ids and references marked in the
// handlers pass through decodeXmlId.
//
// version (inherited from Handler) is 1 for an mzML 1.0 document and switches on the
// 1.0 names: acquisitionSettings, nativeID, spectrumDescription, acquisitionList,
// acquisition, softwareParam, the softwareRef of dataProcessing and the sourceFileRef
// list of run.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "minimxml/SAXParser.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/model/MSData.hpp"
#include "msdata/model/SpectrumListSimple.hpp"

namespace kavro {
namespace msdata {
namespace IO {

using minimxml::SAXParser::Handler;

// ---------------------------------------------------------------------------------
// Parameters

class HandlerCVParam : public Handler {
public:
    CVParam* cvParam = nullptr;
    // cvParam: accession -> term, value, unitAccession -> unit. cvRef, name and unitName
    // are not read.
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerUserParam : public Handler {
public:
    UserParam* userParam = nullptr;
    // userParam: name, value, type, unitAccession -> unit.
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

// cvParam, userParam and referenceableParamGroupRef of any parameter-carrying element.
class HandlerParamContainer : public Handler {
public:
    ParamContainer* paramContainer = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

protected:
    HandlerCVParam handlerCVParam_;
    HandlerUserParam handlerUserParam_;
};

// A parameter container whose own element (named at construction) is accepted.
class HandlerNamedParamContainer : public HandlerParamContainer {
public:
    explicit HandlerNamedParamContainer(const char* elementName) : elementName_(elementName) {}
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    std::string_view elementName_;
};

// ---------------------------------------------------------------------------------
// Header elements

class HandlerCV : public Handler {
public:
    CV* cv = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerParamGroup : public HandlerParamContainer {
public:
    ParamGroup* paramGroup = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerSourceFile : public HandlerParamContainer {
public:
    SourceFile* sourceFile = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerFileDescription : public Handler {
public:
    FileDescription* fileDescription = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerNamedParamContainer handlerFileContent_{"fileContent"};
    HandlerNamedParamContainer handlerContact_{"contact"};
    HandlerSourceFile handlerSourceFile_;
};

class HandlerSample : public HandlerParamContainer {
public:
    Sample* sample = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerComponent : public HandlerParamContainer {
public:
    Component* component = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerComponentList : public Handler {
public:
    ComponentList* componentList = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerComponent handlerComponent_;
};

class HandlerInstrumentConfiguration : public HandlerParamContainer {
public:
    InstrumentConfiguration* instrumentConfiguration = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerComponentList handlerComponentList_;
};

class HandlerSoftware : public HandlerParamContainer {
public:
    Software* software = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerProcessingMethod : public HandlerParamContainer {
public:
    ProcessingMethod* processingMethod = nullptr;
    // Software of methods without their own softwareRef (mzML 1.0: the softwareRef of
    // the enclosing dataProcessing); kept across the data processings of a document.
    std::string defaultSoftwareRef;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
};

class HandlerDataProcessing : public Handler {
public:
    DataProcessing* dataProcessing = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerProcessingMethod handlerProcessingMethod_;
};

class HandlerScanSettings : public HandlerParamContainer {
public:
    ScanSettings* scanSettings = nullptr;
    bool imaging = false;  // parameters are kept (an imzML document), else refused
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerNamedParamContainer handlerTarget_{"target"};
};

// ---------------------------------------------------------------------------------
// Spectrum and chromatogram elements

class HandlerScan : public HandlerParamContainer {
public:
    Scan* scan = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerNamedParamContainer handlerScanWindow_{"scanWindow"};
};

class HandlerScanList : public HandlerParamContainer {
public:
    ScanList* scanList = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerScan handlerScan_;
};

class HandlerPrecursor : public HandlerParamContainer {
public:
    Precursor* precursor = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerNamedParamContainer handlerIsolationWindow_{"isolationWindow"};
    HandlerNamedParamContainer handlerSelectedIon_{"selectedIon"};
    HandlerNamedParamContainer handlerActivation_{"activation"};
};

class HandlerProduct : public Handler {
public:
    Product* product = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerNamedParamContainer handlerIsolationWindow_{"isolationWindow"};
};

// One binaryDataArray. The binary text is decoded with the precision and compression
// named by the array's parameters (its own, then its referenced groups; the groups are
// resolved against msd first when one is given) and checked against the expected array
// length (arrayLength, else the parent's defaultArrayLength) and the expected encoded
// length (encodedLength, else 0). An array whose expected length is 0 is decoded too (its
// values, if any, fail the length check); text the decoder rejects there is an empty
// array: writers encode one as a zlib stream of nothing. A string array may hold fewer
// texts than expected, and more only up to the bytes it is stored in (one text per
// stored byte, as uncompressed): beyond both it is refused as "Array lengths differ:
// declared N, found M texts, ...", before a text is made.
class HandlerBinaryDataArray : public HandlerParamContainer {
public:
    BinaryDataArray* binaryDataArray = nullptr;
    const MSData* msd = nullptr;        // may be null
    std::size_t defaultArrayLength = 0;  // the parent's defaultArrayLength

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
    Status endElement(const std::string& name, stream_offset position) override;
    Status characters(const std::string& text, stream_offset position) override;
    Status characterView(std::string_view text, stream_offset position) override;

    HandlerBinaryDataArray() { viewCharacters = true; }

private:
    // Fills the array's integers from text when it is an integer array (its data decoded).
    void keepIntegers(std::string_view text, stream_offset position);

    BinaryDataEncoder::Config config_;
    BinaryDataEncoder::Scratch scratch_;  // kept from one array to the next
    std::size_t arrayLength_ = 0;    // expected number of values
    std::size_t encodedLength_ = 0;  // expected length of the binary text
    bool inBinary_ = false;          // inside <binary>
    bool textSeen_ = false;          // the binary element had text
    bool textOnly_ = false;          // a string array: its texts go to strings
};

class HandlerSpectrum : public HandlerParamContainer {
public:
    Spectrum* spectrum = nullptr;
    bool getBinaryData = true;   // false: stop at the first binaryDataArray
    const MSData* msd = nullptr;  // for the binary arrays' referenced groups; may be null
    bool stoppedAtBinaryData = false;  // set when it stopped there

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerScanList handlerScanList_;
    HandlerPrecursor handlerPrecursor_;
    HandlerProduct handlerProduct_;
    HandlerBinaryDataArray handlerBinaryDataArray_;
    HandlerScan handlerScan_;
};

class HandlerChromatogram : public HandlerParamContainer {
public:
    Chromatogram* chromatogram = nullptr;
    bool getBinaryData = true;  // false: stop at the first binaryDataArray

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerPrecursor handlerPrecursor_;
    HandlerProduct handlerProduct_;
    HandlerBinaryDataArray handlerBinaryDataArray_;
};

// ---------------------------------------------------------------------------------
// Document

class HandlerSpectrumListSimple : public Handler {
public:
    SpectrumListSimple* spectrumListSimple = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerSpectrum handlerSpectrum_;
};

class HandlerChromatogramListSimple : public Handler {
public:
    ChromatogramListSimple* chromatogramListSimple = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerChromatogram handlerChromatogram_;
};

class HandlerRun : public HandlerParamContainer {
public:
    Run* run = nullptr;
    SpectrumListFlag spectrumListFlag = IgnoreSpectrumList;
    // With IgnoreSpectrumList: where the spectrumList start tag is described, when set.
    SpectrumListStart* spectrumListStart = nullptr;
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    HandlerSpectrumListSimple handlerSpectrumListSimple_;
    HandlerChromatogramListSimple handlerChromatogramListSimple_;
};

// The mzML element and the header lists. At the mzML start tag the document's version
// text comes from the file name at the end of xsi:schemaLocation (mzML1.1.0.xsd gives
// 1.1.0), else from the version attribute; a text beginning with "1.0" sets version 1.
class HandlerMSData : public Handler {
public:
    MSData* msd = nullptr;
    bool imaging = false;  // an imzML document: see IO::read

    explicit HandlerMSData(MSData* msd_ = nullptr, SpectrumListFlag spectrumListFlag = IgnoreSpectrumList,
                           SpectrumListStart* spectrumListStart = nullptr);
    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

private:
    SpectrumListFlag spectrumListFlag_;
    SpectrumListStart* spectrumListStart_;
    HandlerCV handlerCV_;
    HandlerFileDescription handlerFileDescription_;
    HandlerParamGroup handlerParamGroup_;
    HandlerSample handlerSample_;
    HandlerInstrumentConfiguration handlerInstrumentConfiguration_;
    HandlerSoftware handlerSoftware_;
    HandlerDataProcessing handlerDataProcessing_;
    HandlerScanSettings handlerScanSettings_;
    HandlerRun handlerRun_;
};

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
