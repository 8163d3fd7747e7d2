// The checks of an mzXML document, as one SAX handler over the whole content: the scan
// count of msRun against the scans present (nested ones included), unique scan numbers,
// each scan through the reader's own scan handler (every attribute and precursor it
// converts, and the values readers convert when they serve it), every peaks element
// decoding to twice its scan's peaksCount values, the index entries and indexOffset
// against where the scans and the index begin, and the sha1.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "msdata/mzxml/Handlers.hpp"
#include "summary/check/CheckLog.hpp"
#include "summary/check/CheckedContent.hpp"
#include "summary/check/HandlerRoute.hpp"

namespace kavro {
namespace summary {

class MzxmlCheck : public minimxml::SAXParser::Handler {
public:
    // content, when given, is what the parse reads: asked where each tag ends and where
    // the blanks before an element begin, so that an offset into them is told from one
    // elsewhere (null: the blanks after an end tag only).
    explicit MzxmlCheck(CheckLog& log, const CheckedContent* content = nullptr);

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
    Status endElement(const std::string& name, stream_offset position) override;
    Status characters(const std::string& text, stream_offset position) override;

    // Counts, the indexOffset against contentBytes (the size of the content), and the sha1
    // against digest (SHA-1 up to "<sha1>"; empty when none).
    void finish(const std::string& digest, bool xmlComplete, std::int64_t contentBytes);

private:
    struct ScanAt {
        std::int64_t offset;
        std::int64_t blankFrom;  // where the blanks before it begin; -1 unknown
    };

    void beginScan(const Attributes& attributes, stream_offset position);
    // The scan read through the reader's handler ends: its values are checked.
    void endScan();
    // A failure e of the reader's handler at position, reported while it is handled (its
    // offset and class are read from it by typed catches).
    void scanFailed(const std::exception& e, stream_offset position);
    void beginPeaks(const Attributes& attributes, stream_offset position);
    void peaksText(const std::string& text, stream_offset position);
    void indexEntry(const std::string& text, stream_offset position);
    void indexOffset(std::int64_t contentBytes);
    std::int64_t markupEnd(const std::string& endTag, stream_offset position);
    // Where the blanks before the element at position begin.
    std::int64_t blanksBefore(stream_offset position) const;

    CheckLog& log_;
    const CheckedContent* content_;
    std::int64_t afterMarkup_ = -1;  // where the markup of the last event ended; -1 after text
    std::int64_t declared_ = -1;     // scanCount of msRun
    std::int64_t msRunOffset_ = -1;
    std::int64_t scans_ = 0;
    std::unordered_map<std::string, ScanAt> scanOfNum_;  // scan number -> where its scan begins
    std::string num_;             // number of the scan whose peaks come next
    bool numIsNumber_ = false;
    std::int64_t scanIndex_ = -1;
    std::int64_t scanOffset_ = -1;
    std::size_t peaksCount_ = 0;
    bool inPeaks_ = false;
    bool peaksText_ = false;
    bool peaksDecodable_ = false;  // the peaks element's attributes are the reader's
    msdata::BinaryDataEncoder::Config config_;
    std::vector<double> values_;

    // The scan being read with the reader's handler.
    msdata::MSData header_;  // no instrument configuration: scans name none by default
    msdata::Spectrum spectrum_;
    msdata::mzxml::PeakDecoders decoders_;
    std::vector<double> scratch_;
    std::optional<msdata::mzxml::HandlerScan> scanHandler_;
    HandlerRoute route_;
    bool inScan_ = false;
    std::vector<std::int64_t> precursorOffsets_;  // of the scan's precursorMz elements

    bool inIndex_ = false;
    std::int64_t indexPosition_ = -1;  // where <index> begins
    std::int64_t indexBlankFrom_ = -1;
    std::string offsetId_;
    std::int64_t offsetTag_ = -1;
    bool inOffset_ = false;
    bool inIndexOffset_ = false;
    std::string indexOffsetText_;
    std::int64_t indexOffsetAt_ = -1;
    bool inSha1_ = false;
    bool sha1Seen_ = false;
    std::string sha1_;
    std::int64_t sha1Offset_ = -1;
};

}  // namespace summary
}  // namespace kavro
