// Text <-> number conversions used by parameters and readers. Every failure throws
// boost::bad_lexical_cast.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavro {
namespace data {

// strtod semantics: leading blanks accepted, trailing text ignored ("12.5abc" -> 12.5).
double toDouble(const std::string& text);
double toDouble(const char* text);
// The number at the start of [first, last) with the value strtod gives it, read without
// copying; returns the end of the number, or nullptr when only strtod may read it the same
// (a leading blank or "+", hexadecimal, infinity, NaN, subnormal or out-of-range values).
// Plain decimals ("-"? digits "." digits, up to 19 digits, no exponent) take an exact
// integer path, the rest std::from_chars.
const char* toDoubleFast(const char* first, const char* last, double& value);
// strtod semantics on [first, last): toDoubleFast, else toDouble of a copy.
double toDouble(const char* first, const char* last);
// strtol with base 0: "0x1A" -> 26, "017" -> 15; trailing text ignored.
int toInt(const std::string& text);
// strtoul with base 0; trailing text ignored.
std::size_t toUnsigned(const std::string& text);
// Strict: the whole text must be a decimal signed 64-bit number (stored byte offsets).
std::int64_t toInt64Strict(const std::string& text);

// %.17g, e.g. 600.5 -> "600.5", 0.1 -> "0.10000000000000001".
std::string toText(double value);
// Decimal with a leading '-' for negatives.
std::string toText(int value);

}  // namespace data
}  // namespace kavro
