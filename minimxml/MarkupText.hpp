// Bounded copies of markup and character data that span the blocks of a stream buffer,
// and bounded views of them for messages. Long runs of blanks that a document may be
// padded with are counted, not kept, wherever keeping them would change no result.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kavro {
namespace minimxml {

// Blank runs between attributes, in comments, declarations, processing instructions and
// end tags keep at most this many bytes.
constexpr std::size_t kKeptBlanks = 1024;
// Longest run of blanks inside character data (between non-blank bytes).
constexpr std::size_t kMaxInnerBlanks = std::size_t(1) << 20;
// Messages show at most this many bytes of a tag or name.
constexpr std::size_t kShownBytes = 1024;

// `text` as messages show it: blank runs longer than kKeptBlanks shortened to that,
// then cut after kShownBytes bytes with "..." appended.
std::string shownText(std::string_view text);
// Index `i` of `text` counted in shownText(text) before it is cut.
std::size_t shownIndex(std::string_view text, std::size_t i);
// A name for a message: bytes outside printable ASCII as \xHH, cut after 256 bytes.
std::string shownName(std::string_view name);

// What went wrong with a run of character data.
enum class TextFault {
    None,
    TooLong,        // more bytes than the limit
    LongBlankRun    // a blank run longer than kMaxInnerBlanks between non-blank bytes
};

// The fault of trimmed character data `text`, as CharacterText would find it reading the
// same bytes block by block: the first non-blank byte at which either rule breaks.
TextFault textFault(std::string_view text, std::size_t limit, bool unlimited);

// Character data read block by block: leading blanks are skipped by the reader,
// trailing blanks are counted and dropped, inner blanks are kept as they are.
class CharacterText {
public:
    // Starts a new run; `limit` bounds its length unless `unlimited`.
    void reset(std::size_t limit, bool unlimited);
    // Appends the next bytes; stops at the first fault, which then stays.
    void feed(const char* p, std::size_t n);
    TextFault fault() const { return fault_; }
    // The text so far without trailing blanks.
    std::string& text() { return text_; }

private:
    void appendText(const char* p, std::size_t n);

    std::string text_;
    std::string blanks_;       // the pending blank run, up to kMaxInnerBlanks + 1 bytes
    std::size_t blankRun_ = 0; // its length
    std::size_t limit_ = 0;
    bool unlimited_ = false;
    TextFault fault_ = TextFault::None;
};

// The text of one piece of markup (between `<` and `>`), read block by block, as the
// parser needs it: trimmed at both ends, blank runs outside attribute values kept up to
// kKeptBlanks bytes, comments and declarations kept up to kShownBytes + 1 bytes and
// their last two bytes; start tags whose text so kept is longer than the limit, and
// processing instructions, end tags and CDATA sections longer than that stop growing.
class TagText {
public:
    enum Kind { Undecided, StartTag, EndTag, Instruction, Cdata, Comment };

    // Starts new markup. A CDATA section is not limited when `unlimitedCdata`. When
    // `keep` is false only the start-tag length is followed (a tag already in memory).
    void reset(std::size_t limit, bool unlimitedCdata, bool keep = true);
    void feed(const char* p, std::size_t n);
    // Ends the markup: a trailing blank run is dropped.
    void finish();

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    // A start tag whose kept text went beyond the limit; feed() ignores what follows.
    bool tooLong() const { return tooLong_; }
    // Bytes were dropped (beyond the limit, or a comment beyond kShownBytes + 1).
    bool truncated() const { return truncated_; }
    // A CDATA section held a blank run longer than kMaxInnerBlanks between non-blanks.
    bool longBlankRun() const { return longBlankRun_; }
    // The last two bytes of the trimmed markup (for comments and CDATA sections).
    std::string_view tail() const { return std::string_view(tail_, 2); }

private:
    enum State { Element, Gap, Name, BeforeEquals, BeforeQuote, Value, Junk };

    void decide(char c);
    void putByte(char c);
    void putBytes(const char* p, std::size_t n);  // bytes of a start-tag value
    void flushBlanks();
    void startTagByte(char c);

    std::string text_;
    std::string blanks_;        // head of the pending blank run
    std::size_t blankRun_ = 0;  // length of the pending blank run
    std::size_t keptBlanks_ = kKeptBlanks;  // head kept of each pending run
    std::size_t length_ = 0;    // bytes the text would hold, kept or not
    std::size_t limit_ = 0;
    bool unlimitedCdata_ = false;
    bool keep_ = true;
    Kind kind_ = Undecided;
    State state_ = Element;
    char quote_ = '\0';
    char tail_[2] = {'\0', '\0'};
    char prev_ = '\0';
    bool tooLong_ = false;
    bool truncated_ = false;
    bool longBlankRun_ = false;
};

}  // namespace minimxml
}  // namespace kavro
