// Small non-validating, event-driven XML parser for large data files.
//
// Every event carries the absolute byte offset at which its construct begins, any
// handler can stop the parse at once, and a handler can hand the subtree of an element
// to another handler. No DTD, namespace or character-reference processing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "minimxml/Attributes.hpp"

namespace kavro {
namespace minimxml {

// Signed byte offset from the start of a stream; -1 where the stream has no position.
using stream_offset = std::int64_t;

namespace SAXParser {

class Handler;

// Longest start tag (names, values and what lies between them, blank runs counted up to
// 1 KiB each), character-data run, CDATA section or processing instruction that a parse
// takes: longer ones raise util::malformed_data_error naming the element and the byte
// offset. Blank runs around character data are skipped and never count.
constexpr std::size_t kTextLimit = std::size_t(32) << 20;

// The result of every handler event.
struct Status {
    enum Value {
        Ok = 0,       // go on
        Done = 1,     // stop parsing now
        Delegate = 2  // give this element and its subtree to `delegate`
    };

    Status(Value value = Ok, Handler* delegate = nullptr) : value(value), delegate(delegate) {}

    Value value;
    Handler* delegate;  // not owned; set only with Delegate
};

// Base class of all handlers; every default event returns Ok.
class Handler {
public:
    using Status = SAXParser::Status;
    using Attributes = SAXParser::Attributes;
    using stream_offset = minimxml::stream_offset;

    // Decode the predefined entities in attribute values (default true).
    bool autoUnescapeAttributes = true;
    // Decode the predefined entities in character data (default true).
    bool autoUnescapeCharacters = true;
    // Schema version of the document; kept for format handlers, never read by the parser.
    int version = 0;
    // Character data and CDATA sections given to this handler may be longer than the
    // text limit (peak arrays). Read from the handler that receives the text, when the
    // text is read (default false).
    bool unlimitedCharacters = false;
    // The parse may begin inside elements (a scan that goes on from where an earlier one
    // stopped): an end tag of an element opened before it reaches this handler's
    // endElement, when it is the root handler with nothing open, instead of raising
    // "Illegal end tag" (default false).
    bool outerEndTags = false;
    // A double quote right after a backslash does not count when a tag's end is sought
    // (default true). Read from the root handler when the parse begins; false for
    // documents whose values end in a backslash (Windows folders).
    bool backslashEscapesQuotes = true;

    // `<?name value?>`, at the offset of its `<`.
    virtual Status processingInstruction(const std::string& name, const std::string& value,
                                         stream_offset position);
    // A start tag (also an empty-element tag), at the offset of its `<`. The attributes
    // are valid only during the call.
    virtual Status startElement(const std::string& name, const Attributes& attributes,
                                stream_offset position);
    // An end tag at the offset of its `<`; an empty-element tag reports the offset of its
    // own `<` for both events.
    virtual Status endElement(const std::string& name, stream_offset position);
    // Character data trimmed of blanks at both ends, at the offset of its first non-blank
    // character; a CDATA section comes untrimmed inside, at the offset of its `<`.
    virtual Status characters(const std::string& text, stream_offset position);
    // Character data as characters() has it, for a handler that sets viewCharacters: text
    // that lies whole in the parser's buffer and needs no decoding comes here as a view,
    // valid during the call only, instead of as a copy to characters(). By default it
    // makes the copy and calls characters().
    virtual Status characterView(std::string_view text, stream_offset position);
    // Take character data through characterView() where it can come so (default false).
    bool viewCharacters = false;
    virtual ~Handler();

    // Copies the value of `name` into `result`; leaves `result` as it was when absent.
    static void getAttribute(const Attributes& attributes, std::string_view name,
                             std::string& result);
    // Converts the value of `name` like strtoul with base 0 ("0x1A" is 26, "017" is 15,
    // leading blanks skipped, trailing text ignored); leaves `result` as it was when
    // absent. Throws boost::bad_lexical_cast when no digit is read or the value does not
    // fit in an unsigned.
    static void getAttribute(const Attributes& attributes, std::string_view name,
                             unsigned& result);
};

// Parses from the current position of `is` until the root element of `handler` has
// ended, a handler returns Done, or the stream ends. On return the stream stands just
// after the last character read: after the `>` of the tag whose event returned Done or
// closed the root element, or after the `<` that ended character data whose event
// returned Done. A fault in the document is util::malformed_data_error whose offset()
// is that of the construct holding it (a tag's `<`, the first byte of text; -1 where the
// stream has no position); a handler's misuse of Status (Delegate returned from any
// event but startElement, or without a delegate) is std::logic_error; exceptions from
// handlers pass through.
// The stream's bytes are scanned in the blocks its buffer already holds and consumed
// exactly, so the stream needs no seeking; positions need a stream that reports one
// (they are counted from the position at the start, so handlers must not move the
// stream during a parse).
//
// Element and attribute names must be XML names (util::malformed_data_error otherwise).
// An attribute is a name, `=` and a quoted value, with blanks allowed around `=`.
// Padding costs no memory: blanks between and around markup are skipped; blank runs
// inside tags (outside values), comments, declarations and processing instructions keep
// at most 1 KiB each; comments and declarations keep at most 1 KiB of their text. A blank
// run longer than 1 MiB inside character data raises util::malformed_data_error.
void parse(std::istream& is, Handler& handler);
// The same with another text limit in place of kTextLimit.
void parse(std::istream& is, Handler& handler, std::size_t textLimit);

// The buffers a parse works in (character data and tags that span blocks, names,
// attributes, the open elements), kept from one parse to the next: a reader that parses
// element after element with the same ParseBuffers allocates none of them again once
// they have grown. One parse at a time may use them; a parse that threw leaves them fit
// for the next.
class ParseBuffers {
public:
    ParseBuffers();
    ~ParseBuffers();
    ParseBuffers(const ParseBuffers&) = delete;
    ParseBuffers& operator=(const ParseBuffers&) = delete;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// parse(is, handler) in the given buffers.
void parse(std::istream& is, Handler& handler, ParseBuffers& buffers);

// Decodes &lt; &gt; &quot; &apos; and (last) &amp; in place and returns `s`; &amp;lt;
// becomes &lt;. Numeric references stay as they are.
std::string& unescapeXML(std::string& s);

// Decodes escapes of the form _x00HH_ in place and returns `s`. Every search starts at
// the beginning again, so a decoded character can form a new escape with the text after
// it, and the first malformed _x00 stops all further decoding.
std::string& decodeXmlId(std::string& s);

}  // namespace SAXParser
}  // namespace minimxml
}  // namespace kavro
