/*
 * Reads a peak line's numbers when the quick path cannot, reads charges, and gathers the third
 * fields of one spectrum's peak lines into one extra data array. decimalToken checks the token's
 * decimal syntax before strtod reads it, so strtod never sees hexadecimal, "inf" or "nan".
 * PeakExtras collects texts through add while peaks are read, then moveTo builds a charge array or
 * a string array and empties itself for the next spectrum.
 */
#include "msdata/mgf/PeakLine.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace kavro {
namespace msdata {

namespace {

// The unsigned cast makes bytes below '0' wrap to large values, so one comparison checks both
// bounds.
inline bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

inline const char* skipDigits(const char* first, const char* last) {
    while (first != last && isDigit(*first)) ++first;
    return first;
}

// The end of the decimal number at first: sign? (digits ("." digits?)? | "." digits)
// (("e" | "E") sign? digits)?; first when there is none.
const char* decimalEnd(const char* first, const char* last) {
    const char* p = first;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    p = skipDigits(p, last);
    bool any = p != digits;
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        p = skipDigits(p, last);
        any = any || p != fraction;
    }
    // Neither integer nor fraction digits, as in "+", "." or "-.", means no number.
    if (!any) return first;
    // An exponent counts only with a digit after it: for "1.5e" or "2E+" the number ends before
    // the "e".
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        const char* exponent = q;
        q = skipDigits(q, last);
        if (q != exponent) p = q;
    }
    return p;
}

}  // namespace

namespace peak_line {

const char* decimalToken(const char* first, const char* last, double& value) {
    const char* end = decimalEnd(first, last);
    // The token must end at a blank, a tab or last, so "12abc" is refused here.
    if (end == first || (end != last && !isBlankOrTab(*end))) return nullptr;
    // The copy is null-terminated, so strtod stops at the token's end rather than reading past
    // last.
    const std::string copy(first, end);
    char* stop = nullptr;
    // errno is reset so that an out-of-range value such as "1e999" shows up as ERANGE.
    errno = 0;
    value = std::strtod(copy.c_str(), &stop);
    return errno == 0 && stop == copy.c_str() + copy.size() ? end : nullptr;
}

}  // namespace peak_line

bool readCharge(const char* first, const char* last, int& charge) {
    bool negative = false;
    // Only one sign is taken, at the front first: "+2-" keeps "2-", whose '-' is no digit, so it
    // is refused.
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    } else if (first != last && (last[-1] == '+' || last[-1] == '-')) {
        negative = last[-1] == '-';
        --last;
    }
    // At most 9 digits, so value * 10 cannot overflow an int. An empty text or a lone sign is
    // refused.
    if (first == last || last - first > 9) return false;
    int value = 0;
    for (const char* p = first; p != last; ++p) {
        if (!isDigit(*p)) return false;
        value = value * 10 + (*p - '0');
    }
    charge = negative ? -value : value;
    return true;
}

void PeakExtras::add(std::size_t peak, const char* first, const char* last) {
    // Peaks skipped since the last call get empty texts: with one text kept, add(3, ...) fills
    // indices 1 and 2 first.
    texts_.resize(peak);
    texts_.emplace_back(first, last);
}

void PeakExtras::moveTo(Spectrum& spectrum, std::size_t peaks) {
    // No peak had a third field, so no array is added.
    if (texts_.empty()) return;
    texts_.resize(peaks);
    std::vector<std::int64_t> charges(peaks, 0);
    bool allCharges = true;
    // Empty texts keep charge 0. The loop stops at the first text that is no charge: for "2+", "",
    // "b1+1" it reads 2 and 0, then chooses the string array.
    for (std::size_t k = 0; k < peaks && allCharges; ++k) {
        const std::string& t = texts_[k];
        int charge = 0;
        if (t.empty()) continue;
        allCharges = readCharge(t.data(), t.data() + t.size(), charge);
        charges[k] = charge;
    }
    auto array = std::make_shared<BinaryDataArray>();
    if (allCharges) {
        array->cvParams.emplace_back(cv::MS_charge_array);
        array->cvParams.emplace_back(cv::MS_32_bit_integer);
        array->data.assign(charges.begin(), charges.end());
        array->integers = std::move(charges);
    } else {
        array->cvParams.emplace_back(cv::MS_non_standard_data_array, "peak annotation");
        array->cvParams.emplace_back(cv::MS_null_terminated_ASCII_string);
        array->strings = std::move(texts_);
    }
    // A moved-from vector is valid but unspecified, so clearing leaves it empty for the next
    // spectrum.
    texts_.clear();
    spectrum.binaryDataArrayPtrs.push_back(std::move(array));
}

}  // namespace msdata
}  // namespace kavro
