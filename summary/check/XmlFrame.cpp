/*
 * Sits between the SAX parser and a check's own handler and passes every event on to it. On the
 * way, XmlFrame records the root name, a stack of open element names with reused slots, and the
 * offset just past the root's end tag. It also reports attribute values holding a '<', decodes
 * values holding an '&', and copies the inner handler's unlimitedCharacters back after element and
 * text events. After the main parse, checkAfterRoot parses the rest of the same stream with
 * AfterRoot. reportCutDocument reports content that ended with elements open. Both read the state
 * the frame built, so they come after that parse.
 */
#include "summary/check/XmlFrame.hpp"

#include <cstring>
#include <new>

#include "minimxml/MarkupText.hpp"
#include "summary/check/CheckedContent.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

namespace {

// What stands after the root element: the first event tells it and stops the parse.
struct AfterRoot : minimxml::SAXParser::Handler {
    std::string found;  // empty while nothing but blanks, comments and instructions came
    // Byte offset of the event kept in found; stays -1 when nothing but blanks, comments and
    // instructions followed.
    std::int64_t at = -1;

    AfterRoot() { outerEndTags = true; }

    Status startElement(const std::string& name, const Attributes&, stream_offset position) override {
        return seen("the element <" + minimxml::shownName(name) + ">", position);
    }
    Status endElement(const std::string& name, stream_offset position) override {
        return seen("the end tag </" + minimxml::shownName(name) + ">", position);
    }
    Status characters(const std::string& text, stream_offset position) override {
        // Text is shown up to its first 40 bytes, with "..." when longer: a 100-byte run shows 40
        // bytes, "..." and "(100 bytes)".
        const std::size_t shown = 40;
        return seen("the text \"" + minimxml::shownName(text.substr(0, shown)) + (text.size() > shown ? "..." : "") +
                        "\" (" + std::to_string(text.size()) + " bytes)",
                    position);
    }

    // Returning Done ends the parse at the first event, so found and at describe only the first
    // thing after the root.
    Status seen(std::string what, stream_offset position) {
        found = std::move(what);
        at = position;
        return Status::Done;
    }
};

std::string rootText(const XmlFrame& frame) { return "<" + minimxml::shownName(frame.root()) + ">"; }

}  // namespace

XmlFrame::XmlFrame(Handler& inner, CheckLog& log) : inner_(inner), log_(log) {
    // Values come as written, for the `<` check, and are decoded here.
    autoUnescapeAttributes = false;
}

// One memchr pass over all bytes returns raw unchanged when no value holds '<' or '&'. Otherwise
// every value holding '<' is reported, and decoded_ is rebuilt only when some value holds '&'. The
// reference to decoded_ stays valid only until the next call reuses it.
const XmlFrame::Attributes& XmlFrame::decoded(const std::string& name, const Attributes& raw, stream_offset position) {
    // Most tags hold neither: one pass over all their bytes tells.
    const std::string_view all = raw.bytes();
    if (all.empty() || (!std::memchr(all.data(), '<', all.size()) && !std::memchr(all.data(), '&', all.size())))
        return raw;
    bool escaped = false;
    for (const auto a : raw) {
        bool lt = false;
        for (char c : a.value) {
            lt = lt || c == '<';
            escaped = escaped || c == '&';
        }
        if (lt)
            log_.add("xml", CheckSeverity::Error,
                     "the attribute " + minimxml::shownName(a.name) + " of <" + minimxml::shownName(name) +
                         "> at byte " + std::to_string(position) + " holds a '<', which no attribute value may hold",
                     position);
    }
    if (!escaped) return raw;
    decoded_.clear();
    for (const auto a : raw) {
        // Each value is copied into the reused scratch_ string that unescapeXML is given; decoded_
        // takes every attribute, escaped or not.
        scratch_.assign(a.value);
        decoded_.set(a.name, minimxml::SAXParser::unescapeXML(scratch_));
    }
    return decoded_;
}

XmlFrame::Status XmlFrame::startElement(const std::string& name, const Attributes& attributes,
                                        stream_offset position) {
    if (root_.empty()) root_ = name;
    // open_ grows only when the depth reaches its size; otherwise the slot is overwritten in
    // place. After <a><b></b><c>, c takes b's slot 1.
    if (open_.size() == depth_)
        open_.push_back(name);
    else
        open_[depth_].assign(name);
    ++depth_;
    const Status status = inner_.startElement(name, decoded(name, attributes, position), position);
    // Copied after every call so that the parser follows whatever character limit the inner
    // handler chose during this event.
    unlimitedCharacters = inner_.unlimitedCharacters;
    return status;
}

XmlFrame::Status XmlFrame::endElement(const std::string& name, stream_offset position) {
    // A stray end tag at depth 0 leaves the depth at 0 instead of wrapping the unsigned count
    // around.
    if (depth_ > 0) --depth_;
    // position is where the end tag starts; the name plus the three bytes of "</" and ">" give the
    // offset after it, so </root> at 100 gives 107.
    if (depth_ == 0) rootEnd_ = position + static_cast<std::int64_t>(name.size()) + 3;
    const Status status = inner_.endElement(name, position);
    unlimitedCharacters = inner_.unlimitedCharacters;
    return status;
}

XmlFrame::Status XmlFrame::characters(const std::string& text, stream_offset position) {
    const Status status = inner_.characters(text, position);
    unlimitedCharacters = inner_.unlimitedCharacters;
    return status;
}

XmlFrame::Status XmlFrame::processingInstruction(const std::string& name, const std::string& value,
                                                 stream_offset position) {
    return inner_.processingInstruction(name, value, position);
}

void checkAfterRoot(std::istream& in, const XmlFrame& frame, CheckLog& log) {
    const std::string after = "the document goes on after its root element " + rootText(frame) +
                              " closes at byte " + std::to_string(frame.rootEnd());
    AfterRoot rest;
    // Cancellation and out-of-memory pass through; only malformed markup after the root is
    // reported.
    try {
        minimxml::SAXParser::parse(in, rest);
    } catch (const CheckCancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const util::malformed_data_error& e) {
        // Blanks up to the end read as a tag the end cut short: nothing followed the root.
        if (e.offset() < 0 && in.eof() && rest.found.empty()) return;
        log.add("xml", CheckSeverity::Error, after + ", and breaks there: " + e.what(), e.offset());
        return;
    }
    if (rest.found.empty()) return;
    log.add("xml", CheckSeverity::Error, after + ": " + rest.found + " at byte " + std::to_string(rest.at) +
                                             " lies outside it",
            rest.at);
}

void reportCutDocument(const XmlFrame& frame, std::int64_t contentEnd, CheckLog& log) {
    std::string message = "the content ends at byte " + std::to_string(contentEnd);
    // With no root there is no element to name; otherwise the innermost open element and the depth
    // tell how far the content got.
    if (frame.root().empty())
        message += " before any element";
    else
        message += " inside <" + minimxml::shownName(frame.innermost()) + ">, with " + std::to_string(frame.depth()) +
                   " elements open: the root element " + rootText(frame) + " never closes";
    log.add("xml", CheckSeverity::Error, message, contentEnd);
}

}  // namespace summary
}  // namespace kavro
