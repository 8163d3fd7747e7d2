#include "minimxml/SAXParser.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "minimxml/ByteClasses.hpp"
#include "minimxml/MarkupText.hpp"
#include "minimxml/XmlName.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace minimxml {
namespace SAXParser {

namespace {

using bytes::isBlank;
using bytes::kBlankOrEquals;
using bytes::kBlankOrSlash;
inline bool isSpace(char c) { return bytes::is(c, bytes::kSpace); }
inline bool isHex(char c) { return bytes::is(c, bytes::kHex); }

constexpr std::size_t npos = std::string_view::npos;

// Removes blanks at both ends of `v`; returns how many leading bytes went.
std::size_t trim(std::string_view& v) {
    std::size_t b = 0, e = v.size();
    while (b < e && isBlank(v[b])) ++b;
    while (e > b && isBlank(v[e - 1])) --e;
    v = v.substr(b, e - b);
    return b;
}

std::size_t firstNonBlank(std::string_view s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (!isBlank(s[i])) return i;
    return npos;
}

// First index at or after `from` of a byte of class `kind` (kBlankOrEquals or
// kBlankOrSlash).
std::size_t firstOfClass(std::string_view s, std::size_t from, unsigned char kind) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (bytes::is(s[i], kind)) return i;
    return npos;
}

// First `a` or `b` in [p, e), or e; sixteen bytes at a time where SSE2 is there.
const char* findEither(const char* p, const char* e, char a, char b) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    for (; e - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)));
        if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    while (p < e && *p != a && *p != b) ++p;
    return p;
}

// ---------------------------------------------------------------------------------
// Stream access

// Reaches the get area of any stream buffer, so that the parser can scan the bytes the
// buffer already holds with memchr and consume exactly the bytes it used.
struct GetArea : std::streambuf {
    static char* next(std::streambuf* b) { return (b->*&GetArea::gptr)(); }
    static char* end(std::streambuf* b) { return (b->*&GetArea::egptr)(); }
    static void bump(std::streambuf* b, std::size_t n) {
        while (n > static_cast<std::size_t>(INT_MAX)) {
            (b->*&GetArea::gbump)(INT_MAX);
            n -= static_cast<std::size_t>(INT_MAX);
        }
        (b->*&GetArea::gbump)(static_cast<int>(n));
    }
};

// The end of markup text without its trailing blanks, followed block by block.
struct Trimmed {
    std::size_t length = 0;  // bytes up to the last one that is not a blank
    char last = '\0';        // that byte
    char before = '\0';      // the byte before it

    // The same for the text extended by [begin, end), which follows `length` bytes whose
    // last is `prev`.
    Trimmed through(const char* begin, const char* end, std::size_t length, char prev) const {
        const char* t = end;
        while (t > begin && bytes::isBlank(t[-1])) --t;
        if (t == begin) return *this;
        return Trimmed{length + static_cast<std::size_t>(t - begin), t[-1], t - 1 > begin ? t[-2] : prev};
    }
};

// How the markup after a `<` ends, from its first bytes: "!--" opens a comment, which
// ends at "--" and `>` (blanks between them allowed), "![CDATA[" a CDATA section, which
// ends at "]]" and `>`, anything else a tag, which ends at the first `>` outside double
// quotes.
struct Opening {
    static constexpr std::string_view kComment = "!--", kCdata = "![CDATA[";
    enum Kind { Undecided, Quoted, Comment, Cdata };
    Kind kind = Undecided;
    bool comment = true;  // the bytes so far may still open a comment
    bool cdata = true;    // ... or a CDATA section

    // Reads the bytes of [p, e), which follow `length` bytes of the markup, while they
    // may open a comment or a section; returns where it stopped: after the opening, at
    // the first byte that opens neither, or at e.
    const char* read(const char* p, const char* e, std::size_t length) {
        if (length == 0 && p < e && *p != '!') {  // most markup: a tag
            kind = Quoted;
            return p;
        }
        for (std::size_t at = length; p < e; ++p, ++at) {
            comment = comment && at < kComment.size() && *p == kComment[at];
            cdata = cdata && at < kCdata.size() && *p == kCdata[at];
            if (comment && at + 1 == kComment.size()) {
                kind = Comment;
                return p + 1;
            }
            if (cdata && at + 1 == kCdata.size()) {
                kind = Cdata;
                return p + 1;
            }
            if (!comment && !cdata) {
                kind = Quoted;
                return p;
            }
        }
        return p;
    }

    // Whether the markup read so far is a whole comment or section: its text, trimmed,
    // ends with the closing after the opening.
    bool closes(const Trimmed& text) const {
        if (kind == Comment) return text.length >= kComment.size() + 2 && text.before == '-' && text.last == '-';
        if (kind == Cdata) return text.length >= kCdata.size() + 2 && text.before == ']' && text.last == ']';
        return false;
    }
};

// Delimiter reads over an istream with the effect of std::getline (what is extracted,
// eofbit and failbit), but scanning whole buffer blocks instead of single characters.
// A stream buffer without a get area is read one character at a time.
class Input {
public:
    explicit Input(std::istream& is) : is_(is), buf_(is.rdbuf()) {
        if (is_.good() && buf_)
            start_ = static_cast<stream_offset>(
                buf_->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
    }

    // Offset of the next unread byte; -1 when the stream is not good or has no position.
    stream_offset position() const {
        if (!is_.good() || start_ < 0) return -1;
        return start_ + static_cast<stream_offset>(consumed_);
    }

    // getline(is, text, delim): `out` views the bytes before `delim` (inside the stream's
    // buffer or inside `spill`) and stays valid until the next read. Leading blanks are
    // consumed without being kept, block by block, and counted in `skipped`: a run of
    // white space costs no memory however long it is. Text that spans blocks goes to
    // `spill` (reset with `limit` and `unlimited`), which drops its trailing blanks and
    // stops at its first fault; the read then stops too. Returns true when it did.
    bool readText(char delim, std::string_view& out, CharacterText& spill, std::size_t limit,
                  bool unlimited, std::size_t& skipped) {
        out = std::string_view();
        skipped = 0;
        if (!is_.good()) {
            is_.setstate(std::ios_base::failbit);
            return false;
        }
        cur_ = end_ = nullptr;
        bool spilled = false;
        for (;;) {
            if (!fill()) {
                if (spilled) out = spill.text();
                is_.setstate(spilled || skipped ? std::ios_base::eofbit
                                                : std::ios_base::eofbit | std::ios_base::failbit);
                return spilled;
            }
            if (!spilled) {
                const std::size_t blanks = static_cast<std::size_t>(skipBlanks(cur_, end_) - cur_);
                if (blanks) {
                    consume(blanks);
                    skipped += blanks;
                    if (cur_ == end_) continue;
                }
            }
            const char* hit = find(cur_, end_, delim);
            const std::size_t n = static_cast<std::size_t>((hit ? hit : end_) - cur_);
            if (hit && !spilled) {
                out = std::string_view(cur_, n);
                consume(n + 1);
                return false;
            }
            if (!spilled) {
                spill.reset(limit, unlimited);
                spilled = true;
            }
            spill.feed(cur_, n);
            if (spill.fault() != TextFault::None) {
                consume(n);
                out = spill.text();
                return true;
            }
            consume(hit ? n + 1 : n);
            if (hit) {
                out = spill.text();
                return true;
            }
        }
    }

    // Tag text up to the `>` that ends the markup: getline up to `>`, repeated with the
    // `>` kept while the markup is still open. A comment ("!--") is open until its text,
    // trimmed, ends with "--" after the opening, a CDATA section ("![CDATA[") until it ends
    // with "]]"; any other markup while it holds an odd number of double quotes not
    // preceded by a backslash. A read that extracts nothing ends the repetition. Markup that spans
    // blocks goes to `spill` (see TagText), and the read stops early at a start tag that
    // is too long; returns true when it went there.
    bool readTag(std::string_view& out, TagText& spill, std::size_t limit, bool unlimitedCdata,
                 bool backslashEscapesQuotes = true) {
        out = std::string_view();
        if (!is_.good()) {
            is_.setstate(std::ios_base::failbit);
            return false;
        }
        cur_ = end_ = nullptr;
        bool spilled = false;
        Opening opening;
        bool odd = false;        // parity of the counted quotes so far
        char prev = '\0';        // last byte of the tag text in earlier blocks
        std::size_t length = 0;  // bytes of the tag text in earlier blocks
        Trimmed trimmed;         // the tag text of earlier blocks without its trailing blanks
        bool extracted = false;  // the current getline extracted something
        for (;;) {
            if (!fill()) {
                // A read that ends the input with the markup still open gets its `>`
                // appended; the read after it fails.
                const bool open = opening.kind == Opening::Quoted || opening.kind == Opening::Undecided
                                      ? odd
                                      : !opening.closes(trimmed);
                if (extracted && open) {
                    if (!spilled) {
                        spill.reset(limit, unlimitedCdata);
                        spilled = true;
                    }
                    spill.feed(">", 1);
                    extracted = false;
                }
                if (spilled) {
                    spill.finish();
                    out = spill.text();
                }
                is_.setstate(extracted ? std::ios_base::eofbit
                                       : std::ios_base::eofbit | std::ios_base::failbit);
                return spilled;
            }
            const char* const begin = cur_;
            const char* readFrom = begin;
            // The bytes that may still open a comment or a CDATA section hold no `"` or `>`.
            const char* p = opening.kind == Opening::Undecided ? opening.read(begin, end_, length) : begin;
            const char* close = nullptr;  // the `>` that ends the markup
            if (opening.kind == Opening::Comment || opening.kind == Opening::Cdata) {
                for (;; ++p) {
                    p = findEither(p, end_, '>', '>');
                    if (p == end_) break;
                    if (opening.closes(trimmed.through(begin, p, length, prev))) {
                        close = p;
                        break;
                    }
                    // The `>` lies inside the comment or section: it belongs to the text.
                    readFrom = p + 1;
                    extracted = false;
                }
            } else {
                // Each `"` or `>` in turn; true at the `>` that ends the tag.
                auto ends = [&](const char* c) {
                    if (*c == '"') {
                        const char before = c > begin ? c[-1] : prev;
                        if (before != '\\' || !backslashEscapesQuotes) odd = !odd;
                        return false;
                    }
                    if (!odd) return true;
                    // The `>` lies inside a quoted value: it belongs to the tag text.
                    readFrom = c + 1;
                    extracted = false;
                    return false;
                };
                // Sixteen bytes at a time where SSE2 is there, each hit taken from the mask.
#ifdef __SSE2__
                const __m128i quote = _mm_set1_epi8('"'), greater = _mm_set1_epi8('>');
                for (; !close && end_ - p >= 16; p += 16) {
                    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    unsigned hits = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, greater))));
                    while (hits) {
                        const char* c = p + __builtin_ctz(hits);
                        hits &= hits - 1;
                        if (ends(c)) {
                            close = c;
                            break;
                        }
                    }
                }
#endif
                for (; !close && p < end_; ++p)
                    if ((*p == '"' || *p == '>') && ends(p)) close = p;
            }
            if (close) {
                std::size_t n = static_cast<std::size_t>(close - begin);
                if (spilled) {
                    spill.feed(begin, n);
                    spill.finish();
                    out = spill.text();
                } else {
                    out = std::string_view(begin, n);
                }
                consume(n + 1);
                return spilled;
            }
            if (end_ > readFrom) extracted = true;
            const std::size_t n = static_cast<std::size_t>(end_ - begin);
            trimmed = trimmed.through(begin, end_, length, prev);
            prev = end_[-1];
            length += n;
            if (!spilled) {
                spill.reset(limit, unlimitedCdata);
                spilled = true;
            }
            spill.feed(begin, n);
            consume(n);
            if (spill.tooLong()) {
                out = spill.text();
                return true;
            }
        }
    }

private:
    // First byte in [p, e) that is not a blank, or e; sixteen bytes at a time past the
    // first sixteen where SSE2 is there (indentation is short, padding can be long).
    static const char* skipBlanks(const char* p, const char* e) {
        const char* shortEnd = e - p > 16 ? p + 16 : e;
        for (; p < shortEnd; ++p)
            if (!isBlank(*p)) return p;
#ifdef __SSE2__
        for (; e - p >= 16; p += 16) {
            const int mask = bytes::blankMask16(p);
            if (mask != 0xFFFF) return p + __builtin_ctz(static_cast<unsigned>(~mask));
        }
#endif
        while (p < e && isBlank(*p)) ++p;
        return p;
    }

    // First `delim` in [p, e), or null. Text between tags is mostly a short run of
    // blanks, found faster by a plain loop than by a library call.
    static const char* find(const char* p, const char* e, char delim) {
        const char* shortEnd = e - p > 32 ? p + 32 : e;
        for (; p < shortEnd; ++p)
            if (*p == delim) return p;
        if (p == e) return nullptr;
        return static_cast<const char*>(std::memchr(p, delim, static_cast<std::size_t>(e - p)));
    }

    // Makes [cur_, end_) non-empty; false at the end of the input.
    bool fill() {
        if (cur_ != end_) return true;
        typedef std::char_traits<char> traits;
        if (!buf_) return false;
        try {
            traits::int_type c = buf_->sgetc();
            if (traits::eq_int_type(c, traits::eof())) return false;
            char* g = GetArea::next(buf_);
            char* e = GetArea::end(buf_);
            if (g < e) {
                cur_ = g;
                end_ = e;
                direct_ = true;
            } else {
                // No get area: take the character now, it is the whole block.
                one_ = traits::to_char_type(c);
                buf_->sbumpc();
                cur_ = &one_;
                end_ = &one_ + 1;
                direct_ = false;
            }
            return true;
        } catch (...) {
            // As istream reads do: the stream goes bad; rethrow when asked to.
            if (is_.exceptions() & std::ios_base::badbit) throw;
            is_.setstate(std::ios_base::badbit);
            return false;
        }
    }

    void consume(std::size_t n) {
        if (direct_) GetArea::bump(buf_, n);
        cur_ += n;
        consumed_ += n;
    }

    std::istream& is_;
    std::streambuf* buf_;
    stream_offset start_ = -1;   // stream position when the parse began
    std::size_t consumed_ = 0;   // bytes consumed since then
    const char* cur_ = nullptr;  // unread bytes of the current block
    const char* end_ = nullptr;
    bool direct_ = false;        // [cur_, end_) is the stream buffer's own get area
    char one_ = '\0';            // the block when the buffer has no get area
};

// ---------------------------------------------------------------------------------
// Tags

void checkNoDelegate(const Status& status) {
    if (status.value == Status::Delegate || status.delegate)
        throw std::logic_error("[SAXParser] Illegal return of Status::Delegate.");
}

// End of the name at `from`: the first byte of class `end` after it, or npos. Sets
// `plain` when the name is all ASCII name characters, which makes it an XML name; other
// names are for isXmlName to judge.
std::size_t nameEnd(std::string_view tag, std::size_t from, unsigned char end, bool& plain) {
    std::size_t i = from + 1;
    while (i < tag.size() && bytes::is(tag[i], bytes::kNameChar)) ++i;
    plain = bytes::is(tag[from], bytes::kNameStart);
    if (i == tag.size()) return npos;
    if (bytes::is(tag[i], end)) return i;
    plain = false;
    return firstOfClass(tag, i, end);
}

// Offsets of faults in a tag are the offset of its `<`.
[[noreturn]] void attributeError(std::string_view tag, std::size_t i, stream_offset position) {
    throw util::malformed_data_error("[SAXParser::parseAttribute()] Error at index " +
                                         std::to_string(shownIndex(tag, i)) + ":\n" + shownText(tag),
                                     position);
}

std::string offsetText(stream_offset position) { return " at offset " + std::to_string(position); }

// The element name at the start of the (trimmed) text of a start tag.
std::string_view elementNameOf(std::string_view tag) {
    std::size_t e = tag.empty() ? npos : firstOfClass(tag, 1, kBlankOrSlash);
    return tag.substr(0, e);
}

[[noreturn]] void startTagTooLong(std::string_view tag, std::size_t limit, stream_offset position) {
    throw util::malformed_data_error("[SAXParser::parse()] Start tag longer than " + std::to_string(limit) +
                                     " bytes: element " + shownName(elementNameOf(tag)) +
                                     offsetText(position),
                                     position);
}

// Parses one name="value" pair starting at `i` and advances `i` past it (to npos when
// nothing but blanks is left). The attributes view the tag.
void parseAttribute(std::string_view tag, std::size_t& i, Attributes& attributes, bool unescape,
                    const std::string& element, stream_offset position) {
    const std::size_t a = firstNonBlank(tag, i);
    bool plainName = false;
    const std::size_t b = a == npos ? npos : nameEnd(tag, a, kBlankOrEquals, plainName);
    const std::size_t e = b == npos ? npos : firstNonBlank(tag, b);
    if (e == npos || tag[e] != '=') attributeError(tag, i, position);
    const std::size_t q = firstNonBlank(tag, e + 1);
    if (q == npos || (tag[q] != '"' && tag[q] != '\'')) attributeError(tag, i, position);
    const char* close = findEither(tag.data() + q + 1, tag.data() + tag.size(), tag[q], tag[q]);
    if (close == tag.data() + tag.size()) attributeError(tag, i, position);
    const std::size_t r = static_cast<std::size_t>(close - tag.data());
    std::string_view name = tag.substr(a, b - a);
    if (!plainName && !isXmlName(name))
        throw util::malformed_data_error("[SAXParser::parse()] Invalid attribute name: " + shownName(name) +
                                         " in element " + shownName(element) + offsetText(position),
                                         position);
    std::string_view value = tag.substr(q + 1, r - q - 1);
    const char* const valueEnd = value.data() + value.size();
    if (unescape && findEither(value.data(), valueEnd, '&', '&') != valueEnd) {
        attributes.addUnescaped(name, value);
    } else {
        attributes.add(name, value);
    }
    i = firstNonBlank(tag, r + 1);
}

// The usual attribute at `i`: blanks, an ASCII name, `="`, the value and its closing
// `"`. Read as parseAttribute reads it, without its general searches, and `i` advanced
// the same; false, nothing read, for anything else (which parseAttribute then takes).
inline bool parsePlainAttribute(std::string_view tag, std::size_t& i, Attributes& attributes, bool unescape) {
    const char* const p = tag.data();
    const std::size_t n = tag.size();
    std::size_t a = i;
    while (a < n && isBlank(p[a])) ++a;
    if (a == n || !bytes::is(p[a], bytes::kNameStart)) return false;
    const char* const equals = static_cast<const char*>(std::memchr(p + a, '=', n - a));
    if (!equals) return false;
    const std::size_t b = static_cast<std::size_t>(equals - p);
    if (b + 1 >= n || p[b + 1] != '"') return false;
    // Every byte of the name a name byte: one AND per byte, no exit on the way.
    unsigned char all = bytes::kNameChar;
    for (std::size_t k = a + 1; k < b; ++k) all &= bytes::kTable.of[static_cast<unsigned char>(p[k])];
    if (!all) return false;
    const char* const value = p + b + 2;
    const char* const close = static_cast<const char*>(std::memchr(value, '"', static_cast<std::size_t>(p + n - value)));
    if (!close) return false;
    const std::string_view name(p + a, b - a), text(value, static_cast<std::size_t>(close - value));
    if (unescape && std::memchr(text.data(), '&', text.size()))
        attributes.addUnescaped(name, text);
    else
        attributes.add(name, text);
    i = firstNonBlank(tag, static_cast<std::size_t>(close - p) + 1);
    return true;
}

// Parses the (trimmed) text of a start tag at `position`; returns true for an
// empty-element tag.
bool parseStartTag(std::string_view tag, std::string& name, Attributes& attributes,
                   bool unescape, stream_offset position) {
    attributes.clear();
    bool emptyElement = !tag.empty() && tag.back() == '/';
    std::size_t s = firstNonBlank(tag, 0);
    if (s == npos) throw util::malformed_data_error("[SAXParser::StartTag] Empty buffer.", position);
    bool plainName = false;
    std::size_t e = nameEnd(tag, s, kBlankOrSlash, plainName);
    name.assign(tag.substr(s, e == npos ? npos : e - s));
    if (!plainName && !isXmlName(name))
        throw util::malformed_data_error("[SAXParser::parse()] Invalid element name: " + shownName(name) +
                                             offsetText(position),
                                         position);
    if (e == npos) return emptyElement;
    std::size_t limit = tag.size() - (emptyElement ? 1 : 0);
    std::size_t i = e + 1;
    // A value can hold an entity only where the tag holds a `&`: one scan of the tag
    // spares one per value.
    const char* const tagEnd = tag.data() + tag.size();
    if (unescape && i < limit && !std::memchr(tag.data() + i, '&', static_cast<std::size_t>(tagEnd - (tag.data() + i))))
        unescape = false;
    while (i < limit)
        if (!parsePlainAttribute(tag, i, attributes, unescape)) parseAttribute(tag, i, attributes, unescape, name, position);
    return emptyElement;
}

// Parses the (trimmed) text of a processing instruction, `?name value?`, at `position`.
void parseProcessingInstruction(std::string_view tag, std::string& name, std::string& value,
                                stream_offset position) {
    std::size_t i = 0;
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i == tag.size() || tag[i] != '?')
        throw util::malformed_data_error("[SAXParser::ProcessingInstruction] Error.", position);
    ++i;
    while (i < tag.size() && isSpace(tag[i])) ++i;
    std::size_t nameBegin = i;
    while (i < tag.size() && !isSpace(tag[i])) ++i;
    name.assign(tag.substr(nameBegin, i - nameBegin));
    std::string_view rest = tag.substr(i);
    rest = rest.substr(0, rest.find('?'));
    trim(rest);
    value.assign(rest);
}

// ---------------------------------------------------------------------------------
// Delegation

// Routes events to the handler on top of a stack. A handler that returns Delegate from
// startElement hands that element and its subtree to the delegate; control comes back
// after the matching end tag. Handlers are not owned.
class HandlerWrangler final : public Handler {
public:
    HandlerWrangler() = default;

    // Starts a parse for `root`: nothing open, names and slots kept for reuse.
    void reset(Handler& root) {
        depth_ = 0;
        push(&root);
    }

    Status startElement(const std::string& name, const Attributes& attributes,
                        stream_offset position) override {
        for (;;) {
            Entry& top = entries_[depth_ - 1];
            top.pushName(name);
            Status status = top.handler->startElement(name, attributes, position);
            if (status.value != Status::Delegate) return status;
            if (!status.delegate) throw std::logic_error("[SAXParser] Null delegate.");
            --entries_[depth_ - 1].depth;
            push(status.delegate);
        }
    }

    Status elementEnd(const std::string& name, stream_offset position) {
        Entry& top = entries_[depth_ - 1];
        if (top.depth == 0 && depth_ == 1 && top.handler->outerEndTags) {
            Status status = top.handler->endElement(name, position);
            checkNoDelegate(status);
            return status;
        }
        if (top.depth == 0 || top.names[top.depth - 1] != name)
            throw util::malformed_data_error(
                "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: " + shownText(name), position);
        --top.depth;
        Status status = top.handler->endElement(name, position);
        checkNoDelegate(status);
        if (top.depth == 0) {
            // A parse that began inside elements goes on past the end of each one that
            // opened in it, up to an end tag of its own handler's choosing.
            if (depth_ == 1 && top.handler->outerEndTags) return status;
            // The delegate is through with its element; what follows goes to the handler
            // below it, even one that holds no open element (it passed the element on):
            // a root handler that delegated the root element sees the next sibling.
            if (--depth_ == 0) return Status(Status::Done);
        }
        return status;
    }

    Status characters(const std::string& text, stream_offset position) override {
        Status status = entries_[depth_ - 1].handler->characters(text, position);
        checkNoDelegate(status);
        return status;
    }

    Status characterView(std::string_view text, stream_offset position) override {
        Status status = entries_[depth_ - 1].handler->characterView(text, position);
        checkNoDelegate(status);
        return status;
    }

    Status processingInstruction(const std::string& name, const std::string& value,
                                 stream_offset position) override {
        Status status = entries_[depth_ - 1].handler->processingInstruction(name, value, position);
        checkNoDelegate(status);
        return status;
    }

    // The handler that receives the next event.
    const Handler& top() const { return *entries_[depth_ - 1].handler; }

    // The innermost open element, for messages.
    std::string innermost() const {
        for (std::size_t k = depth_; k > 0; --k)
            if (entries_[k - 1].depth) return shownName(entries_[k - 1].names[entries_[k - 1].depth - 1]);
        return "(none)";
    }

private:
    // One handler and the names of the elements open in it. Entries and their name
    // slots are reused, so delegation allocates nothing once warm.
    struct Entry {
        Handler* handler = nullptr;
        std::vector<std::string> names;
        std::size_t depth = 0;  // names in use

        void pushName(const std::string& name) {
            if (depth < names.size())
                names[depth].assign(name);
            else
                names.push_back(name);
            ++depth;
        }
    };

    void push(Handler* handler) {
        if (depth_ == entries_.size()) entries_.emplace_back();
        Entry& entry = entries_[depth_++];
        entry.handler = handler;
        entry.depth = 0;
    }

    std::vector<Entry> entries_;
    std::size_t depth_ = 0;  // entries in use
};

// ---------------------------------------------------------------------------------
// The parse loop

}  // namespace

struct ParseBuffers::Impl {
    HandlerWrangler wrangler;
    CharacterText spill;
    TagText tagText;
    std::string text;
    std::string name;
    std::string value;
    Attributes attributes;
};

ParseBuffers::ParseBuffers() : impl_(std::make_unique<Impl>()) {}

ParseBuffers::~ParseBuffers() = default;

namespace {

class Parser {
public:
    Parser(std::istream& is, Handler& handler, std::size_t limit, ParseBuffers::Impl& buffers)
        : is_(is), in_(is), handler_(handler), wrangler_(buffers.wrangler), limit_(limit),
          backslashEscapesQuotes_(handler.backslashEscapesQuotes), spill_(buffers.spill),
          tagText_(buffers.tagText), text_(buffers.text), name_(buffers.name), value_(buffers.value),
          attributes_(buffers.attributes) {
        wrangler_.reset(handler);
    }

    void run() {
        const std::ios_base::iostate stopBits = std::ios_base::failbit | std::ios_base::badbit;
        stream_offset textPosition = in_.position();
        while (!(is_.rdstate() & stopBits)) {
            std::string_view text;
            std::size_t skipped = 0;
            const bool unlimited = wrangler_.top().unlimitedCharacters;
            const bool spilled = in_.readText('<', text, spill_, limit_, unlimited, skipped);
            const stream_offset at = textPosition < 0 ? -1 : textPosition + static_cast<stream_offset>(skipped);
            if (spilled && spill_.fault() != TextFault::None) textError(spill_.fault(), at);
            if (is_.rdstate() & std::ios_base::failbit) return;  // normal end of input

            if (!text.empty() && characters(text, spilled, unlimited, at)) return;

            stream_offset position = in_.position();
            if (position > 0) --position;  // offset of the `<`

            std::string_view tag;
            const bool tagSpilled =
                in_.readTag(tag, tagText_, limit_, wrangler_.top().unlimitedCharacters, backslashEscapesQuotes_);
            trim(tag);  // a spilled start tag ending inside a value may end in blanks
            if (tag.empty()) throw util::malformed_data_error("[SAXParser::parse()] Empty tag.", position);
            if (dispatch(tag, tagSpilled, position)) return;

            textPosition = in_.position();
        }
    }

private:
    [[noreturn]] void textError(TextFault fault, stream_offset position) const {
        const std::string where = " in element " + wrangler_.innermost() + offsetText(position);
        if (fault == TextFault::TooLong)
            throw util::malformed_data_error("[SAXParser::parse()] Character data longer than " +
                                                 std::to_string(limit_) + " bytes" + where,
                                             position);
        throw util::malformed_data_error("[SAXParser::parse()] Character data with a blank run longer than " +
                                             std::to_string(kMaxInnerBlanks) + " bytes" + where,
                                         position);
    }

    // Reports non-blank character data; true when the handler returned Done.
    bool characters(std::string_view text, bool spilled, bool unlimited, stream_offset textPosition) {
        if (spilled) {
            // The text spans buffer blocks and already sits trimmed in spill_: take it over.
            text_.swap(spill_.text());
        } else {
            trim(text);
            if (text.empty()) return false;
            const TextFault fault = textFault(text, limit_, unlimited);
            if (fault != TextFault::None) textError(fault, textPosition);
            // Text with nothing to decode goes as it lies to a handler that takes views.
            if (wrangler_.top().viewCharacters &&
                (!handler_.autoUnescapeCharacters || !std::memchr(text.data(), '&', text.size())))
                return wrangler_.characterView(text, textPosition).value == Status::Done;
            text_.assign(text);
        }
        if (text_.empty()) return false;
        if (handler_.autoUnescapeCharacters) unescapeXML(text_);
        return wrangler_.characters(text_, textPosition).value == Status::Done;
    }

    // Handles one trimmed tag text; true when the parse stops. A spilled tag is the
    // text that tagText_ kept.
    bool dispatch(std::string_view tag, bool spilled, stream_offset position) {
        switch (tag[0]) {
        case '!':
            return declaration(tag, spilled, position);
        case '/':
            name_.assign(tag.substr(1));
            return wrangler_.elementEnd(name_, position).value == Status::Done;
        case '?': {
            // Instructions are rare: always kept as a spilled one is, so that both read alike.
            if (!spilled) {
                tagText_.reset(limit_, false);
                tagText_.feed(tag.data(), tag.size());
                tagText_.finish();
                tag = tagText_.text();
            }
            parseProcessingInstruction(tag, name_, value_, position);
            if (tagText_.truncated())
                throw util::malformed_data_error("[SAXParser::parse()] Processing instruction longer than " +
                                                     std::to_string(limit_) + " bytes: " + shownName(name_) +
                                                     offsetText(position),
                                                 position);
            return wrangler_.processingInstruction(name_, value_, position).value == Status::Done;
        }
        default: {
            if (spilled ? tagText_.tooLong() : tag.size() > limit_ && keptLengthOver(tag))
                startTagTooLong(tag, limit_, position);
            bool emptyElement = parseStartTag(tag, name_, attributes_, handler_.autoUnescapeAttributes, position);
            if (wrangler_.startElement(name_, attributes_, position).value == Status::Done)
                return true;
            return emptyElement &&
                   wrangler_.elementEnd(name_, position).value == Status::Done;
        }
        }
    }

    // Whether a start tag in memory keeps more than the limit, as a spilled one would.
    bool keptLengthOver(std::string_view tag) {
        tagText_.reset(limit_, false, false);
        tagText_.feed(tag.data(), tag.size());
        return tagText_.tooLong();
    }

    // `<!...>`: a CDATA section, a comment, or an error.
    bool declaration(std::string_view tag, bool spilled, stream_offset position) {
        static constexpr std::string_view cdataOpen = "![CDATA[", cdataClose = "]]";
        static constexpr std::string_view commentOpen = "!--", commentClose = "--";
        const bool cut = spilled && tagText_.truncated();
        const std::string_view tail = cut ? tagText_.tail() : tag.substr(tag.size() - std::min<std::size_t>(2, tag.size()));
        if ((cut || tag.size() >= 10) && tag.substr(0, 8) == cdataOpen && tail == cdataClose) {
            const bool unlimited = wrangler_.top().unlimitedCharacters;
            TextFault fault = TextFault::None;
            if (spilled)
                fault = tagText_.longBlankRun() ? TextFault::LongBlankRun
                        : cut                   ? TextFault::TooLong
                                                : TextFault::None;
            else
                fault = textFault(tag.substr(8), limit_ + 2, unlimited);
            if (fault != TextFault::None) textError(fault, position);
            text_.assign(tag.substr(8, tag.size() - 10));
            return wrangler_.characters(text_, position).value == Status::Done;
        }
        if ((cut || tag.size() >= 5) && tag.substr(0, 3) == commentOpen && tail == commentClose) return false;
        throw util::malformed_data_error("[SAXParser::parse()] Illegal comment: " + shownText(tag), position);
    }

    std::istream& is_;
    Input in_;
    Handler& handler_;
    HandlerWrangler& wrangler_;
    const std::size_t limit_;
    const bool backslashEscapesQuotes_;  // the root handler's choice
    CharacterText& spill_;  // character data that spans buffer blocks
    TagText& tagText_;      // markup that spans buffer blocks
    std::string& text_;     // character data handed to handlers
    std::string& name_;     // element or instruction name
    std::string& value_;    // instruction value
    Attributes& attributes_;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Handler

Status Handler::processingInstruction(const std::string&, const std::string&, stream_offset) {
    return Status();
}

Status Handler::startElement(const std::string&, const Attributes&, stream_offset) {
    return Status();
}

Status Handler::endElement(const std::string&, stream_offset) { return Status(); }

Status Handler::characters(const std::string&, stream_offset) { return Status(); }

Status Handler::characterView(std::string_view text, stream_offset position) {
    return characters(std::string(text), position);
}

Handler::~Handler() = default;

void Handler::getAttribute(const Attributes& attributes, std::string_view name,
                           std::string& result) {
    std::string_view value;
    if (attributes.get(name, value)) result.assign(value);
}

void Handler::getAttribute(const Attributes& attributes, std::string_view name,
                           unsigned& result) {
    std::string_view value;
    if (!attributes.get(name, value)) return;
    // strtoul reads a terminated text: short values are copied to the stack.
    char small[32];
    std::string large;
    const char* begin = small;
    if (value.size() < sizeof small) {
        std::memcpy(small, value.data(), value.size());
        small[value.size()] = '\0';
    } else {
        large.assign(value);
        begin = large.c_str();
    }
    char* end = nullptr;
    errno = 0;
    unsigned long number = std::strtoul(begin, &end, 0);
    if (end == begin || errno == ERANGE || number > UINT_MAX) throw boost::bad_lexical_cast();
    result = static_cast<unsigned>(number);
}

// ---------------------------------------------------------------------------------
// Free functions

void parse(std::istream& is, Handler& handler) { parse(is, handler, kTextLimit); }

void parse(std::istream& is, Handler& handler, std::size_t textLimit) {
    ParseBuffers buffers;
    Parser parser(is, handler, textLimit, buffers.impl());
    parser.run();
}

void parse(std::istream& is, Handler& handler, ParseBuffers& buffers) {
    Parser parser(is, handler, kTextLimit, buffers.impl());
    parser.run();
}

std::size_t unescapeXML(char* data, std::size_t n) {
    // One left-to-right pass gives the same text as the five replace-all passes (&lt;,
    // &gt;, &quot;, &apos;, then &amp;): the patterns cannot overlap, a replacement can
    // never be part of a later pattern, and &amp; is never rescanned.
    const void* first = n ? std::memchr(data, '&', n) : nullptr;
    if (!first) return n;
    std::size_t r = static_cast<std::size_t>(static_cast<const char*>(first) - data);
    std::size_t w = r;
    while (r < n) {
        if (data[r] != '&') {
            const void* amp = std::memchr(data + r, '&', n - r);
            std::size_t next = amp ? static_cast<std::size_t>(static_cast<const char*>(amp) - data) : n;
            std::memmove(data + w, data + r, next - r);
            w += next - r;
            r = next;
            continue;
        }
        std::string_view rest(data + r, n - r);
        char replacement = '\0';
        std::size_t length = 0;
        if (rest.compare(0, 4, "&lt;") == 0) {
            replacement = '<';
            length = 4;
        } else if (rest.compare(0, 4, "&gt;") == 0) {
            replacement = '>';
            length = 4;
        } else if (rest.compare(0, 6, "&quot;") == 0) {
            replacement = '"';
            length = 6;
        } else if (rest.compare(0, 6, "&apos;") == 0) {
            replacement = '\'';
            length = 6;
        } else if (rest.compare(0, 5, "&amp;") == 0) {
            replacement = '&';
            length = 5;
        }
        if (length) {
            data[w++] = replacement;
            r += length;
        } else {
            data[w++] = '&';
            ++r;
        }
    }
    return w;
}

std::string& unescapeXML(std::string& s) {
    if (!s.empty()) s.resize(unescapeXML(&s[0], s.size()));
    return s;
}

std::string& decodeXmlId(std::string& s) {
    for (std::size_t k = 0; k < s.size(); ++k) {
        std::size_t p = s.find("_x00");
        if (p == std::string::npos) break;
        if (!(p + 6 < s.size() && isHex(s[p + 4]) && isHex(s[p + 5]) && s[p + 6] == '_')) break;
        char digits[3] = {s[p + 4], s[p + 5], '\0'};
        s.replace(p, 7, 1, static_cast<char>(std::strtoul(digits, nullptr, 16)));
    }
    return s;
}

}  // namespace SAXParser
}  // namespace minimxml
}  // namespace kavro
