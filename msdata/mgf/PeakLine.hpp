// One MGF peak line, and the third fields of a spectrum's peak lines.
//
// A peak line is m/z, blanks or tabs, intensity, optionally blanks or tabs and a third
// field that runs to the end of the line: a charge ("2+", "2-", "+2", "2") or an
// annotation ("b1+1", "y2-H2O 2+", any text). m/z and intensity are decimal numbers as
// MGF writers print them ("-"? digits, a point, an exponent); hexadecimal, "inf", "nan"
// and values beyond a double's range are no numbers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "data/Conversions.hpp"
#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace msdata {

// What readPeakLine found.
enum PeakLineKind {
    PeakLine_Peak,  // a peak: mz, intensity and possibly extra
    PeakLine_Skip,  // an empty, blank or comment line: nothing to read
    PeakLine_Bad    // no peak line: the caller refuses it
};

struct PeakLine {
    double mz = 0;
    double intensity = 0;
    const char* extra = nullptr;     // the third field up to the line's end, trailing blanks
    const char* extraEnd = nullptr;  // and tabs dropped; extra == extraEnd when there is none
};

// Reads [line, lineEnd) (without its "\n"; one "\r" before it is dropped). Blanks and tabs
// may lead and trail. Empty and blank lines, and lines that begin with "#", ";", "!" or "/"
// and hold no peak, are PeakLine_Skip. The third field must be printable text (tabs
// inside it kept): a control byte there is damage, PeakLine_Bad.
[[gnu::always_inline]] inline PeakLineKind readPeakLine(const char* line, const char* lineEnd, PeakLine& out);

// Whether [first, last) is a charge: digits with an optional sign before or after them
// ("2", "+2", "2+", "-2", "2-"), up to 9 digits. charge gets its signed value.
bool readCharge(const char* first, const char* last, int& charge);

// The third fields of one spectrum's peaks, kept in peak order, that become one more data
// array: a charge array (MS:1000516, 32-bit integers) when every third field is a charge,
// else a string array of annotations ("peak annotation", null-terminated ASCII strings)
// holding each third field as written, charges included, so that no text is lost. A peak
// without a third field has charge 0 (unknown) or an empty text.
class PeakExtras {
public:
    // The third field of peak `peak` (counted from 0, every earlier peak already seen);
    // peaks without one need no call.
    void add(std::size_t peak, const char* first, const char* last);

    // Appends the array, of `peaks` values, to spectrum when any peak had a third field,
    // and forgets the fields.
    void moveTo(Spectrum& spectrum, std::size_t peaks);

private:
    std::vector<std::string> texts_;  // one per peak up to the last with a third field
};

// ---------------------------------------------------------------------------------
// Inline: every peak line of a file goes through here, inlined into the parser's loop.

namespace peak_line {

inline bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Lines that begin with one of these are comments.
inline bool isComment(char c) { return c == '#' || c == ';' || c == '!' || c == '/'; }

inline const char* skipBlanks(const char* first, const char* last) {
    while (first != last && isBlankOrTab(*first)) ++first;
    return first;
}

// The decimal number that is the token at first, read as strtod reads it, when the
// quick reading (toDoubleFast) cannot take it; nullptr when the token is no decimal
// number or is out of range. Out of line: writers' numbers rarely come here.
const char* decimalToken(const char* first, const char* last, double& value);

// The decimal number that is the token at first (ended by a blank, a tab or last), read
// as strtod reads it; nullptr when the token is no decimal number or is out of range.
// toDoubleFast reads decimal forms only (it leaves hexadecimal, infinities and NaN to
// strtod), so its answer stands.
[[gnu::always_inline]] inline const char* numberToken(const char* first, const char* last, double& value) {
    const char* end = data::toDoubleFast(first, last, value);
    if (end && end != first && (end == last || isBlankOrTab(*end))) return end;
    return decimalToken(first, last, value);
}

// Text a third field may hold: no control byte but the tab.
inline bool printable(const char* first, const char* last) {
    for (; first != last; ++first) {
        const unsigned char c = static_cast<unsigned char>(*first);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

}  // namespace peak_line

inline PeakLineKind readPeakLine(const char* line, const char* lineEnd, PeakLine& out) {
    if (line != lineEnd && lineEnd[-1] == '\r') --lineEnd;
    const char* p = peak_line::skipBlanks(line, lineEnd);
    if (p == lineEnd) return PeakLine_Skip;
    p = peak_line::numberToken(p, lineEnd, out.mz);
    if (!p) return line != lineEnd && peak_line::isComment(*line) ? PeakLine_Skip : PeakLine_Bad;
    p = peak_line::skipBlanks(p, lineEnd);
    if (p == lineEnd) return PeakLine_Bad;
    p = peak_line::numberToken(p, lineEnd, out.intensity);
    if (!p) return PeakLine_Bad;
    p = peak_line::skipBlanks(p, lineEnd);
    while (lineEnd != p && peak_line::isBlankOrTab(lineEnd[-1])) --lineEnd;
    if (!peak_line::printable(p, lineEnd)) return PeakLine_Bad;
    out.extra = p;
    out.extraEnd = lineEnd;
    return PeakLine_Peak;
}

}  // namespace msdata
}  // namespace kavro
