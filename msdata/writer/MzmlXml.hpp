// The text of mzML 1.1 elements: the header lists, spectra, chromatograms and the index,
// each appended to a string. Every reference between header objects is written by the id
// the header gives its target, made an XML name unique in the document; a reference
// whose target the header does not hold is left out (a referenced parameter group's
// parameters are then written in place), so that the document validates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "msdata/model/MSData.hpp"
#include "msdata/writer/ArrayEncoder.hpp"

namespace kavro {
namespace msdata {

class MzmlXml {
public:
    // Names every object of the header `msd` (which must outlive this object) and of
    // the writer's own software and data processing, which the header does not hold.
    MzmlXml(const MSData& msd, const SoftwarePtr& writerSoftware, const DataProcessingPtr& writerProcessing);

    // Everything from the XML declaration to the run start tag; `indexed` wraps it in
    // indexedmzML.
    void appendHeader(std::string& out, bool indexed) const;

    // The spectrumList start tag; `countWidth` > 0 pads the count attribute with blanks
    // to that many characters (a count patched in later keeps its place).
    void appendSpectrumListStart(std::string& out, std::size_t count, std::size_t countWidth) const;
    void appendChromatogramListStart(std::string& out, std::size_t count, std::size_t countWidth) const;

    // A spectrum at `index` with `id` (a valid native id, escaped), its arrays encoded in
    // `arrays` (one per non-null array, in order). `reference(raw, written)` tells whether
    // a precursor or scan may name the spectrum of the native id `raw` (one the document
    // holds), setting `written` to the id as written; references it refuses are left out.
    void appendSpectrum(std::string& out, const Spectrum& spectrum, std::size_t index, const std::string& id,
                        const EncodedArrays& arrays,
                        const std::function<bool(const std::string&, std::string&)>& reference) const;
    void appendChromatogram(std::string& out, const Chromatogram& chromatogram, std::size_t index,
                            const std::string& id, const EncodedArrays& arrays) const;

    // The id the header gives to its writer's data processing.
    const std::string& writerProcessingId() const { return processingId_; }

private:
    struct Names {
        std::unordered_map<const void*, std::string> byObject;  // written id of each object
        std::unordered_map<std::string, std::string> byId;      // written id by the object's own id
    };

    // The written id of an object of a kind; empty when the header holds none such.
    std::string name(const Names& names, const void* object, const std::string& id) const;
    std::string groupName(const ParamGroupPtr& group) const;
    std::string sourceFileName(const SourceFilePtr& sf) const;
    std::string instrumentName(const InstrumentConfigurationPtr& ic) const;
    std::string processingName(const DataProcessingPtr& dp) const;
    std::string softwareName(const SoftwarePtr& sw) const;
    std::string sampleName(const SamplePtr& sample) const;

    void assign(Names& names, const void* object, const std::string& id);
    // The start tag of the spectrum or chromatogram list (see appendSpectrumListStart).
    void appendListStart(std::string& out, const char* tag, std::size_t count, std::size_t countWidth) const;

    // Parameters of a container: group references (groups the header lacks written in
    // place), cvParams, userParams; `skipStorage` leaves out data type and compression terms.
    void appendParams(std::string& out, const ParamContainer& params, int depth, bool skipStorage = false) const;
    void appendCvParam(std::string& out, const CVParam& p, int depth) const;
    void appendUserParam(std::string& out, const UserParam& p, int depth) const;
    // The parameters of a group and of the groups it refers to, in place.
    void appendGroupInPlace(std::string& out, const ParamContainer& group, int depth, bool skipStorage,
                            int nesting) const;
    void appendParamElement(std::string& out, const char* tag, const ParamContainer& params, int depth) const;
    // What an instrumentConfiguration holds: its parameters (with a model term where it
    // states none), components and software reference.
    void appendInstrumentContent(std::string& out, const InstrumentConfiguration& ic) const;
    // The attributes a spectrum and a chromatogram start with: index, id (escaped) and length.
    static void appendElementStart(std::string& out, std::size_t index, const std::string& id, std::size_t length);
    void appendScan(std::string& out, const Scan& scan,
                    const std::function<bool(const std::string&, std::string&)>& reference) const;
    void appendPrecursor(std::string& out, const Precursor& p, int depth,
                         const std::function<bool(const std::string&, std::string&)>* reference) const;
    void appendArrays(std::string& out, const std::vector<BinaryDataArrayPtr>& arrays, const EncodedArrays& encoded,
                      std::size_t defaultLength, bool chromatogram, int depth) const;
    // The data type and compression terms of an array, then its binary text.
    void appendStoredArray(std::string& out, cv::CVID dataType, cv::CVID compression, const std::string& text,
                           int depth) const;
    // An empty array of a kind (its usual unit, 64-bit floats, no compression);
    // `lengthAttribute` follows its encodedLength.
    void appendEmptyArray(std::string& out, cv::CVID kind, const char* lengthAttribute, int depth) const;

    // The text of a term up to its value (cvParam start, cvRef, accession, name), and of a
    // unit, made once per term: one thread writes with this object.
    const std::string& termText(cv::CVID cvid) const;
    const std::string& unitText(cv::CVID cvid) const;
    mutable std::unordered_map<int, std::string> termTexts_, unitTexts_;

    const MSData& msd_;
    SoftwarePtr writerSoftware_;
    DataProcessingPtr writerProcessing_;
    std::string processingId_;
    Names groups_, sourceFiles_, samples_, software_, scanSettings_, instruments_, processing_;
    std::unordered_map<std::string, int> taken_;  // every xs:ID of the document
    std::string runId_;
    std::string defaultInstrumentId_;  // the run's, or the placeholder's
    bool placeholderInstrument_ = false;
};

}  // namespace msdata
}  // namespace kavro
