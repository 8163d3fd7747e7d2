// The checks of an mzXML document, as one SAX handler over the whole content: the scan
// count of msRun against the scans present (nested ones included), unique scan numbers,
// every peaks element decoding to twice its scan's peaksCount values, the index entries
// and indexOffset against where the scans and the index begin, and the sha1.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "summary/CheckLog.hpp"

namespace kavro {
namespace summary {

class MzxmlCheck : public minimxml::SAXParser::Handler {
public:
    explicit MzxmlCheck(CheckLog& log) : log_(log) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
    Status endElement(const std::string& name, stream_offset position) override;
    Status characters(const std::string& text, stream_offset position) override;

    // Counts, and the sha1 against digest (SHA-1 up to "<sha1>"; empty when none).
    void finish(const std::string& digest, bool xmlComplete);

private:
    CheckLog& log_;
    std::int64_t declared_ = -1;  // scanCount of msRun
    std::int64_t msRunOffset_ = -1;
    std::int64_t scans_ = 0;
    std::unordered_map<std::string, std::int64_t> offsetOfNum_;  // scan number -> its offset
    std::string num_;             // number of the scan whose peaks come next
    std::int64_t scanIndex_ = -1;
    std::size_t peaksCount_ = 0;
    bool inPeaks_ = false;
    bool peaksText_ = false;
    msdata::BinaryDataEncoder::Config config_;
    std::vector<double> values_;
    bool inIndex_ = false;
    std::int64_t indexOffset_ = -1;  // where <index> begins
    std::string offsetId_;
    bool inOffset_ = false;
    bool inIndexOffset_ = false;
    bool indexOffsetSeen_ = false;
    bool inSha1_ = false;
    bool sha1Seen_ = false;
    std::string sha1_;
    std::int64_t sha1Offset_ = -1;
};

}  // namespace summary
}  // namespace kavro
