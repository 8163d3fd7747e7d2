#include "minimxml/MarkupText.hpp"

#include <algorithm>

#include "minimxml/ByteClasses.hpp"

namespace kavro {
namespace minimxml {

using bytes::isBlank;

namespace {

// First blank in [p, e), or e; sixteen bytes at a time where SSE2 is there (peak text
// has none).
const char* findBlank(const char* p, const char* e) {
#ifdef __SSE2__
    for (; e - p >= 16; p += 16) {
        const int mask = bytes::blankMask16(p);
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < e && !isBlank(*p)) ++p;
    return p;
}

const char* skipBlanks(const char* p, const char* e) {
    while (p < e && isBlank(*p)) ++p;
    return p;
}

// Appends [p, p + n) to `s`, growing it by doubling but never beyond `ceiling` bytes of
// capacity when those suffice: a text that stops at a limit costs the limit, not twice.
// Past 1 MiB it takes the ceiling at once (pages it does not touch cost nothing), so no
// copy of a long text is made on the way to the limit.
void appendBounded(std::string& s, const char* p, std::size_t n, std::size_t ceiling) {
    const std::size_t needed = s.size() + n;
    if (needed > s.capacity()) {
        std::size_t capacity = std::min(2 * s.capacity(), ceiling);
        if (needed > (std::size_t(1) << 20) && ceiling < s.max_size()) capacity = ceiling;
        s.reserve(std::max(needed, capacity));
    }
    s.append(p, n);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Messages

std::string shownText(std::string_view text) {
    std::string shown;
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size() && shown.size() <= kShownBytes; ++i) {
        run = isBlank(text[i]) ? run + 1 : 0;
        if (run <= kKeptBlanks) shown.push_back(text[i]);
    }
    if (shown.size() > kShownBytes) {
        shown.resize(kShownBytes);
        shown += "...";
    }
    return shown;
}

std::size_t shownIndex(std::string_view text, std::size_t i) {
    std::size_t index = 0, run = 0;
    for (std::size_t k = 0; k < i && k < text.size(); ++k) {
        run = isBlank(text[k]) ? run + 1 : 0;
        if (run <= kKeptBlanks) ++index;
    }
    return index;
}

std::string shownName(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < name.size() && i < 256; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown.push_back(static_cast<char>(c));
        } else {
            shown += "\\x";
            shown.push_back(hex[c >> 4]);
            shown.push_back(hex[c & 15]);
        }
    }
    if (name.size() > 256) shown += "...";
    return shown;
}

TextFault textFault(std::string_view text, std::size_t limit, bool unlimited) {
    const bool tooLong = !unlimited && text.size() > limit;
    if (!tooLong && text.size() <= kMaxInnerBlanks) return TextFault::None;
    // The first non-blank byte at or after `limit` breaks the length rule; a blank run
    // before it that is too long breaks the other one first.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* lengthAt = end;
    if (tooLong) lengthAt = skipBlanks(begin + limit, end);
    for (const char* p = findBlank(begin, lengthAt); p < lengthAt; p = findBlank(p, lengthAt)) {
        const char* q = skipBlanks(p, end);
        if (static_cast<std::size_t>(q - p) > kMaxInnerBlanks) return TextFault::LongBlankRun;
        p = q;
    }
    return tooLong ? TextFault::TooLong : TextFault::None;
}

// ---------------------------------------------------------------------------------
// Character data

void CharacterText::reset(std::size_t limit, bool unlimited) {
    text_.clear();
    blanks_.clear();
    blankRun_ = 0;
    limit_ = limit;
    unlimited_ = unlimited;
    fault_ = TextFault::None;
}

void CharacterText::feed(const char* p, std::size_t n) {
    const char* const e = p + n;
    if (n <= kMaxInnerBlanks && fault_ == TextFault::None) {
        // No blank run inside a block this short can break the rule by itself: only the
        // pending run with the block's leading blanks can. Peak text has no blanks, so
        // this costs one copy.
        const char* last = e;
        while (last > p && isBlank(last[-1])) --last;
        if (last > p) {
            const char* first = skipBlanks(p, last);
            if (blankRun_ + static_cast<std::size_t>(first - p) > kMaxInnerBlanks) {
                fault_ = TextFault::LongBlankRun;
                return;
            }
            if (!unlimited_ && text_.size() + blanks_.size() + static_cast<std::size_t>(last - p) > limit_) {
                fault_ = TextFault::TooLong;
                return;
            }
            appendText(blanks_.data(), blanks_.size());
            blanks_.clear();
            blankRun_ = 0;
            appendText(p, static_cast<std::size_t>(last - p));
        }
        const std::size_t trailing = static_cast<std::size_t>(e - last);
        const std::size_t room = kMaxInnerBlanks + 1 - std::min(blanks_.size(), kMaxInnerBlanks + 1);
        blanks_.append(last, std::min(trailing, room));
        blankRun_ += trailing;
        return;
    }
    while (p < e && fault_ == TextFault::None) {
        if (isBlank(*p)) {
            const char* q = skipBlanks(p, e);
            const std::size_t run = static_cast<std::size_t>(q - p);
            const std::size_t room = kMaxInnerBlanks + 1 - std::min(blanks_.size(), kMaxInnerBlanks + 1);
            blanks_.append(p, std::min(run, room));
            blankRun_ += run;
            p = q;
            continue;
        }
        const char* q = findBlank(p, e);
        if (blankRun_) {
            if (blankRun_ > kMaxInnerBlanks) {
                fault_ = TextFault::LongBlankRun;
                return;
            }
            appendText(blanks_.data(), blanks_.size());
            blanks_.clear();
            blankRun_ = 0;
        }
        const std::size_t run = static_cast<std::size_t>(q - p);
        if (!unlimited_ && text_.size() + run > limit_) {
            fault_ = TextFault::TooLong;
            return;
        }
        appendText(p, run);
        p = q;
    }
}

void CharacterText::appendText(const char* p, std::size_t n) {
    appendBounded(text_, p, n, unlimited_ ? text_.max_size() : limit_ + 16);
}

// ---------------------------------------------------------------------------------
// Markup

void TagText::reset(std::size_t limit, bool unlimitedCdata, bool keep) {
    text_.clear();
    blanks_.clear();
    blankRun_ = 0;
    keptBlanks_ = kKeptBlanks;
    length_ = 0;
    limit_ = limit;
    unlimitedCdata_ = unlimitedCdata;
    keep_ = keep;
    kind_ = Undecided;
    state_ = Element;
    quote_ = '\0';
    tail_[0] = tail_[1] = '\0';
    prev_ = '\0';
    tooLong_ = truncated_ = longBlankRun_ = false;
}

void TagText::putByte(char c) {
    ++length_;
    switch (kind_) {
    case StartTag:
        if (length_ > limit_) {
            tooLong_ = true;
            return;
        }
        break;
    case EndTag:
        if (length_ > limit_ + 2) truncated_ = true;
        break;
    case Instruction:
        if (length_ > limit_) truncated_ = true;
        break;
    case Comment:
        if (length_ > kShownBytes + 1) truncated_ = true;
        break;
    case Cdata:
        if (!unlimitedCdata_ && length_ > limit_ + 10) truncated_ = true;
        break;
    case Undecided:
        break;
    }
    if (truncated_ || !keep_) return;
    // Grow by doubling, but never far beyond what the limit lets the text hold.
    appendBounded(text_, &c, 1, kind_ == Cdata && unlimitedCdata_ ? text_.max_size() : limit_ + 16);
}

void TagText::putBytes(const char* p, std::size_t n) {
    length_ += n;
    if (length_ > limit_) {
        tooLong_ = true;
        return;
    }
    if (keep_) appendBounded(text_, p, n, limit_ + 16);
}

void TagText::flushBlanks() {
    if (!blankRun_) return;
    if (kind_ == Cdata && blankRun_ > kMaxInnerBlanks) {
        longBlankRun_ = truncated_ = true;
    } else if (keep_) {
        for (char c : blanks_) {
            putByte(c);
            if (tooLong_) break;
        }
    } else {
        // Counting only (start tags): a value keeps its blanks, a gap the head of them.
        length_ += state_ == Value ? blankRun_ : std::min(blankRun_, keptBlanks_);
        if (length_ > limit_) tooLong_ = true;
    }
    blanks_.clear();
    blankRun_ = 0;
}

void TagText::decide(char c) {
    switch (c) {
    case '/':
        kind_ = EndTag;
        break;
    case '?':
        kind_ = Instruction;
        break;
    case '!':
        kind_ = Comment;  // until the text says CDATA
        break;
    default:
        kind_ = StartTag;
        state_ = Element;
        break;
    }
    putByte(c);
}

void TagText::startTagByte(char c) {
    switch (state_) {
    case Element:
        putByte(c);
        if (c == '/') state_ = Gap;
        break;
    case Gap:
        flushBlanks();
        putByte(c);
        state_ = Name;
        break;
    case Name:
        putByte(c);
        if (c == '=') state_ = BeforeQuote;
        break;
    case BeforeEquals:
        flushBlanks();
        putByte(c);
        state_ = c == '=' ? BeforeQuote : Junk;
        break;
    case BeforeQuote:
        flushBlanks();
        putByte(c);
        if (c == '"' || c == '\'') {
            quote_ = c;
            state_ = Value;
        } else {
            state_ = Junk;
        }
        break;
    case Value:
        flushBlanks();
        putByte(c);
        if (c == quote_) state_ = Gap;
        break;
    case Junk:
        flushBlanks();
        putByte(c);
        break;
    }
}

void TagText::feed(const char* p, std::size_t n) {
    const char* const e = p + n;
    while (p < e && !tooLong_) {
        const char c = *p;
        if (isBlank(c)) {
            // A blank run: dropped before the markup, pending inside it (kept when more
            // markup follows, dropped at its end).
            const char* q = skipBlanks(p, e);
            const std::size_t run = static_cast<std::size_t>(q - p);
            if (kind_ == StartTag && state_ == Value) {
                // Inside a value a run is kept whole: up to kKeptBlanks pending (trimmed
                // when the markup ends inside the value), past that in the text at once.
                if (blanks_.size() + run <= kKeptBlanks) {
                    blanks_.append(p, run);
                    blankRun_ += run;
                } else {
                    flushBlanks();
                    putBytes(p, run);
                }
            } else if (kind_ != Undecided) {
                const std::size_t room = keptBlanks_ - std::min(blanks_.size(), keptBlanks_);
                blanks_.append(p, std::min(run, room));
                blankRun_ += run;
                if (kind_ == StartTag && state_ == Element) state_ = Gap;
                if (kind_ == StartTag && state_ == Name) state_ = BeforeEquals;
            }
            if (kind_ != Undecided) prev_ = q[-1];
            p = q;
            continue;
        }
        tail_[0] = prev_;
        tail_[1] = c;
        prev_ = c;
        ++p;
        switch (kind_) {
        case Undecided:
            decide(c);
            break;
        case StartTag:
            startTagByte(c);
            break;
        case Cdata:
            flushBlanks();
            putByte(c);
            break;
        case Comment:
            flushBlanks();
            putByte(c);
            if (length_ == 8 && blankRun_ == 0 && text_ == "![CDATA[") {
                kind_ = Cdata;
                keptBlanks_ = kMaxInnerBlanks + 1;
            }
            break;
        case EndTag:
        case Instruction:
            flushBlanks();
            putByte(c);
            break;
        }
    }
}

void TagText::finish() {
    blanks_.clear();
    blankRun_ = 0;
}

}  // namespace minimxml
}  // namespace kavro
