// The SAX handlers that read mzXML: one <scan> (its attributes, precursors and peaks)
// into a Spectrum, the first start tag at an offset, and the traits with which the
// shared element index (msdata/index/ElementIndex.hpp) reads the index an mzXML document
// stores and scans a document for its <scan> start tags.
//
// Ids are native ids of the document's default native-id format ("scan=17" for the
// scan-number-only format); when that format has no scan numbers an entry of the stored
// index is "scan=" + its id attribute and a scanned entry or a read spectrum is
// "scan=" + its position plus 1.
//
// Faults in the document are util::malformed_data_error naming the list and the handler
// ("[SpectrumList_mzXML::HandlerPeaks] Invalid precision.") with the offset of the tag or
// text that holds them, and boost::bad_lexical_cast for numbers that do not parse.
#pragma once
#include <string>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "msdata/index/ElementIndex.hpp"
#include "msdata/model/MSData.hpp"

namespace kavro {
namespace msdata {
namespace mzxml {

using minimxml::SAXParser::Handler;

// The <scan> elements for IO::ElementIndex: the stored index is an <index> of <offset
// id="scan number"> elements, read from where <indexOffset> leads (readAt); a scan indexes
// every <scan> start tag, nested ones included, up to the end of <msRun>. Not for
// ElementIndex::read or readElement, which are indexedmzML's.
struct ScanElement {
    using Identity = SpectrumIdentity;
    static constexpr const char* list = "SpectrumList_mzXML";
    static constexpr const char* element = "scan";
    static constexpr const char* listElement = "msRun";
    static constexpr const char* identityName = "spectrumIdentity";
    static constexpr bool indexOffsetEnds = false;
    static constexpr bool textInIndexFails = true;

    // scanNumbers, when given, receives the id attribute of each stored entry as written,
    // at the entry's position: the number its <scan> must carry.
    explicit ScanElement(cv::CVID nativeIdFormat, std::vector<std::string>* scanNumbers = nullptr)
        : nativeIdFormat_(nativeIdFormat), scanNumbers_(scanNumbers) {}

    // Entry id from the offset's id attribute.
    void offsetEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) const;
    // Entry id from the scan's num attribute, or its position when the format has no
    // scan numbers.
    void elementEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) const;

private:
    cv::CVID nativeIdFormat_;
    std::vector<std::string>* scanNumbers_;
};

using ScanIndex = IO::ElementIndex<ScanElement>;

// The first start tag from the stream's position: whether it is a scan, and its number.
class HandlerScanTag : public Handler {
public:
    bool isScan = false;
    std::string scanNumber;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override;
};

// The four decoders a <peaks> element can ask for, built once per list.
struct PeakDecoders {
    BinaryDataEncoder decoders[2][2];  // [precision 32/64][compression none/zlib]

    PeakDecoders();
};

// <peaks>: peaksCount pairs of network-order m/z and intensity, 32 or 64 bits, plain or
// zlib, into spectrum.
class HandlerPeaks : public Handler {
public:
    unsigned peaksCount = 0;  // expected number of pairs
    Spectrum* spectrum = nullptr;

    HandlerPeaks(const PeakDecoders& decoders, std::vector<double>& scratch)
        : decoders_(decoders), scratch_(scratch) {
        unlimitedCharacters = true;  // the peak text is as long as the spectrum
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override;
    Status characters(const std::string& text, stream_offset) override;
    Status endElement(const std::string& name, stream_offset) override;

private:
    const PeakDecoders& decoders_;
    std::vector<double>& scratch_;  // decoded values, kept by the list between calls
    bool precision64_ = true;
    bool zlib_ = false;
    bool decoded_ = false;
};

// <precursorMz> into precursor: the selected ion, its charges and intensity, the
// activation and the precursor scan's id.
class HandlerPrecursor : public Handler {
public:
    Precursor* precursor = nullptr;
    cv::CVID nativeIdFormat = cv::CVID_Unknown;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override;
    Status characters(const std::string& text, stream_offset) override;
};

// Takes a subtree and does nothing with it but note whether a <scan> starts in it.
class HandlerSkip : public Handler {
public:
    bool metScan = false;

    Status startElement(const std::string& name, const Attributes&, stream_offset) override {
        if (name == "scan") metScan = true;
        return Status::Ok;
    }
};

// One <scan> into spectrum, from its start tag up to its end tag or its first nested
// <scan>; the peaks are decoded only with getBinaryData. msd supplies the instrument
// configuration a scan without msInstrumentID refers to.
class HandlerScan : public Handler {
public:
    HandlerScan(const MSData& msd, Spectrum& spectrum, bool getBinaryData, cv::CVID nativeIdFormat,
                const PeakDecoders& decoders, std::vector<double>& scratch);

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
    Status endElement(const std::string& name, stream_offset) override;

    // The parse ended at the end tag of the scan it began with, and no other <scan> start
    // tag stood on the way: a scan for start tags may go on from where it ended.
    bool endedAlone() const { return ended_ && scansMet_ == 1 && !ignoreHandler_.metScan; }

private:
    void startScan(const Attributes& attributes, stream_offset position);

    const MSData& msd_;
    Spectrum& spectrum_;
    bool getBinaryData_;
    cv::CVID nativeIdFormat_;
    std::string scanNumber_;
    std::string collisionEnergy_;
    HandlerPeaks peaksHandler_;
    HandlerPrecursor precursorHandler_;
    HandlerSkip ignoreHandler_;
    int scansMet_ = 0;     // <scan> start tags this parse met
    bool ended_ = false;   // ... and it ended at a <scan> end tag
};

}  // namespace mzxml
}  // namespace msdata
}  // namespace kavro
