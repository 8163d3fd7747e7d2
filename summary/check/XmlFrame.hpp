// The frame of an XML document as a file check reads it: a handler in front of the
// check's own that follows which elements are open (so that a document that ends before
// its root element closes is told apart from a whole one) and refuses a `<` in an
// attribute value, and the reading of what follows the root element, where only blanks,
// comments and processing instructions belong.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "summary/check/CheckLog.hpp"

namespace kavro {
namespace summary {

class XmlFrame : public minimxml::SAXParser::Handler {
public:
    // Passes every event on to inner (attribute values decoded as the parser decodes
    // them), whose unlimitedCharacters it follows; reports to log.
    XmlFrame(Handler& inner, CheckLog& log);

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
    Status endElement(const std::string& name, stream_offset position) override;
    Status characters(const std::string& text, stream_offset position) override;
    Status processingInstruction(const std::string& name, const std::string& value,
                                 stream_offset position) override;

    // The root element's name; empty before it starts.
    const std::string& root() const { return root_; }
    // Whether the root element has closed.
    bool rootClosed() const { return !root_.empty() && depth_ == 0; }
    // Offset just after the root's end tag; -1 while it is open.
    std::int64_t rootEnd() const { return rootEnd_; }
    // The innermost open element; empty when none is open.
    std::string innermost() const { return depth_ == 0 ? std::string() : open_[depth_ - 1]; }
    std::size_t depth() const { return depth_; }

private:
    // Reports the values that hold a `<`; returns the attributes decoded.
    const Attributes& decoded(const std::string& name, const Attributes& raw, stream_offset position);

    Handler& inner_;
    CheckLog& log_;
    Attributes decoded_;
    std::string scratch_;
    std::string root_;
    std::vector<std::string> open_;  // names of the open elements, the root first (slots reused)
    std::size_t depth_ = 0;          // entries of open_ in use
    std::int64_t rootEnd_ = -1;
};

// Parses the content a check has read up to its root element (in, standing after the
// root's end tag) to its end, and reports the first thing there that is no blank, comment
// or processing instruction (an element, an end tag, text, broken markup) as an "xml"
// error. frame is the frame that followed the document.
void checkAfterRoot(std::istream& in, const XmlFrame& frame, CheckLog& log);

// Reports a document whose content ends (at contentEnd) before its root element closes,
// as an "xml" error naming the innermost open element.
void reportCutDocument(const XmlFrame& frame, std::int64_t contentEnd, CheckLog& log);

}  // namespace summary
}  // namespace kavro
