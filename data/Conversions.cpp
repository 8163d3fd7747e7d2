#include "data/Conversions.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <boost/lexical_cast.hpp>

namespace kavro {
namespace data {

namespace {

[[noreturn]] void fail() { throw boost::bad_lexical_cast(); }

// Sets value and returns the end of the number when from_chars certainly gives what
// strtod gives on [first, last); nullptr otherwise.
const char* fromCharsDouble(const char* first, const char* last, double& value) {
    std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec != std::errc()) return nullptr;
    if (std::isnormal(value)) return r.ptr;
    if (value != 0) return nullptr;
    // A zero is exact only when no non-zero digit was read ("1e-400" underflows) and it
    // is not the "0" of a hexadecimal number.
    if (r.ptr != last && (*r.ptr == 'x' || *r.ptr == 'X')) return nullptr;
    for (const char* p = first; p != r.ptr && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9') return nullptr;
    return r.ptr;
}

}  // namespace

// With at most 2^53 as the digits' integer and at most 22 fraction digits, one correctly
// rounded division of two exact doubles gives the correctly rounded value, the one
// strtod gives.
const char* toDoubleFast(const char* first, const char* last, double& value) {
    static const double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    while (p != last && static_cast<unsigned>(*p - '0') < 10) {
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        ++count;
    }
    if (p != last && *p == '.') {
        ++p;
        while (p != last && static_cast<unsigned>(*p - '0') < 10) {
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++count;
            ++fraction;
        }
    }
    if (count == 0 || count > 19 || fraction > 22 || digits > (std::uint64_t(1) << 53) ||
        (p != last && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')))
        return fromCharsDouble(first, last, value);
    double v = static_cast<double>(digits);
    if (fraction) v /= kPowersOf10[fraction];
    value = negative ? -v : v;
    return p;
}

double toDouble(const char* first, const char* last) {
    double value = 0;
    if (toDoubleFast(first, last, value)) return value;
    return toDouble(std::string(first, last));
}

double toDouble(const char* text) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (errno != 0 || (v == 0 && end == text)) fail();
    return v;
}

double toDouble(const std::string& text) { return toDouble(text.c_str()); }

int toInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 0);
    if (errno != 0 || (v == 0 && end == begin)) fail();
    if (v < INT_MIN || v > INT_MAX) fail();
    return static_cast<int>(v);
}

std::size_t toUnsigned(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(begin, &end, 0);
    if (errno != 0 || (v == 0 && end == begin)) fail();
    return static_cast<std::size_t>(v);
}

std::int64_t toInt64Strict(const std::string& text) {
    return boost::lexical_cast<std::int64_t>(text);
}

std::string toText(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

std::string toText(int value) { return std::to_string(value); }

}  // namespace data
}  // namespace kavro
