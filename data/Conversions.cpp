#include "data/Conversions.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <boost/lexical_cast.hpp>

namespace kavro {
namespace data {

namespace {

[[noreturn]] void fail() { throw boost::bad_lexical_cast(); }

}  // namespace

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
