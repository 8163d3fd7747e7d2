/*
 * Finds an offset that an XML document stores in its last 512 bytes and moves the stream to it. It
 * reads the tail, finds the first "<element>" in it, and seeks back to that tag. It then parses
 * from there with a handler that turns the element's text into an int64, and seeks to that value.
 * Each step that fails returns its own TrailingOffset value, so callers can word their own
 * messages.
 */
#include "msdata/index/TrailingOffset.hpp"

#include <string_view>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace IO {

namespace {

// The tail searched for the tag; the enum comments in the header rely on this size.
const std::streamoff kTailSize = 512;

// Reads the text of the one element named at construction.
class HandlerOffsetElement : public minimxml::SAXParser::Handler {
public:
    HandlerOffsetElement(const std::string& element, const std::string& unexpectedElementMessage,
                         std::int64_t& offset)
        : element_(element), unexpectedElementMessage_(unexpectedElementMessage), offset_(offset) {}

    Status startElement(const std::string& name, const Attributes&, stream_offset position) override {
        // The parse starts at the tag itself, so any other start tag means that the found text was
        // not this element's start tag.
        if (name != element_) throw util::malformed_data_error(unexpectedElementMessage_ + name, position);
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        // The whole text must be a number; toInt64Strict throws on anything else.
        offset_ = data::toInt64Strict(text);
        return Status::Ok;
    }

private:
    const std::string& element_;
    const std::string& unexpectedElementMessage_;
    std::int64_t& offset_;
};

}  // namespace

TrailingOffset seekToTrailingOffset(std::istream& is, const std::string& element,
                                    const std::string& unexpectedElementMessage, std::int64_t& offset) {
    offset = 0;
    // The tail is zero-filled, so a short read leaves no stale bytes to match.
    char tail[kTailSize] = {};
    // This fails for a stream shorter than 512 bytes.
    is.seekg(-kTailSize, std::ios_base::end);
    if (!is) return TrailingOffset::TailSeekFailed;
    is.read(tail, kTailSize);
    if (!is) return TrailingOffset::TailReadFailed;

    const std::string tag = "<" + element + ">";
    const std::size_t found = std::string_view(tail, sizeof tail).find(tag);
    if (found == std::string_view::npos) return TrailingOffset::TagMissing;

    is.clear();
    // found indexes tail, which ends at the stream's end. A tag at tail[400] therefore sits 512 -
    // 400 = 112 bytes before the end.
    is.seekg(static_cast<std::streamoff>(found) - kTailSize, std::ios_base::end);
    if (!is) return TrailingOffset::TagSeekFailed;

    HandlerOffsetElement handler(element, unexpectedElementMessage, offset);
    minimxml::SAXParser::parse(is, handler);
    // 0 also means no text was read, because offset was reset to 0 above.
    if (offset == 0) return TrailingOffset::Zero;

    // The parse may have run to the stream's end and set eofbit, which would make seekg fail.
    is.clear();
    is.seekg(offset);
    if (!is) return TrailingOffset::OffsetSeekFailed;
    return TrailingOffset::Found;
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
