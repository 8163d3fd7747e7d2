/*
 * Finds the indexList of an indexed mzML stream and leaves the stream at it. It reads the last 512
 * bytes, looks there for the indexListOffset start tag, and parses that element to get a byte
 * offset. The stream is moved to that offset, which is also returned. Each failure throws a
 * runtime_error whose message begins with the list name the caller passes.
 */
#include "msdata/IO_mzML_IndexListOffset.hpp"

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"

namespace kavro {
namespace msdata {
namespace IO {

namespace {

// The indexListOffset tag must start within the last kTailSize bytes of the stream.
const std::size_t kTailSize = 512;

// Reads the text of one indexListOffset element.
class HandlerIndexListOffset : public minimxml::SAXParser::Handler {
public:
    // It stays 0 when no text arrives, and seekToIndexList rejects 0.
    std::int64_t offset = 0;

    explicit HandlerIndexListOffset(std::string messagePrefix) : messagePrefix_(std::move(messagePrefix)) {}

    Status startElement(const std::string& name, const Attributes&, stream_offset) override {
        if (name != "indexListOffset") throw std::runtime_error(messagePrefix_ + name);
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        offset = data::toInt64Strict(text);
        return Status::Ok;
    }

private:
    std::string messagePrefix_;
};

}  // namespace

std::int64_t seekToIndexList(std::istream& is, const std::string& listName, const std::string& offsetHandlerName) {
    const std::string step = listName + "::readIndex()] ";

    // A stream shorter than the tail fails the seek: the buffer then stays zero.
    char tail[kTailSize] = {};
    is.seekg(-static_cast<std::streamoff>(kTailSize), std::ios_base::end);
    is.read(tail, kTailSize);

    static const std::string_view tag = "<indexListOffset>";
    const std::string_view text(tail, kTailSize);
    // If the tag starts at found = 400, the seek below goes to 112 bytes before the end, which is
    // where the tag begins.
    const std::size_t found = text.find(tag);
    if (found == std::string_view::npos) throw std::runtime_error(step + "<indexListOffset> not found.");

    // The read may have set eofbit or failbit, and either would block the next seek.
    is.clear();
    is.seekg(static_cast<std::streamoff>(found) - static_cast<std::streamoff>(kTailSize), std::ios_base::end);
    if (is.fail()) throw std::runtime_error(step + "Error seeking to <indexListOffset>.");

    HandlerIndexListOffset handler("[" + listName + "::" + offsetHandlerName + "] Unexpected element name: ");
    minimxml::SAXParser::parse(is, handler);
    if (handler.offset == 0) throw std::runtime_error(step + "Error parsing <indexListOffset>.");

    is.clear();
    // The offset counts from the start of the stream.
    is.seekg(handler.offset);
    if (is.fail()) throw std::runtime_error("[" + step + "Error seeking to <index>.");
    return handler.offset;
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
