// Text as an XML document holds it: escaped for attributes and element content, always
// well-formed UTF-8 of characters XML 1.0 allows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {
namespace msdata {
namespace xml {

// Appends `text` to `out` escaped for an attribute value (in double quotes) or element
// content: & < > " as entities, tab, line feed and carriage return as character
// references (an attribute keeps them so), every byte sequence that is not well-formed
// UTF-8 and every character XML 1.0 forbids (other control characters, U+FFFE, U+FFFF)
// as U+FFFD, one for each ill-formed part. Text without such bytes is copied in runs.
void appendEscaped(std::string& out, std::string_view text);

// Whether appendEscaped would write `text` unchanged.
bool isPlain(std::string_view text);

// `text` as a URI reference (xs:anyURI): every byte outside the characters URIs allow
// (letters, digits, "-._~:/?#[]@!$&'()*+,;=%") percent-encoded, so that a Windows path or
// one with blanks stays a URI and decodes back to itself.
std::string uriText(std::string_view text);

// A source file's location as a URI: a Windows path after "file://" ("file://C:\\data")
// becomes the file URI of that path ("file:///C:/data"), then uriText.
std::string locationUri(std::string_view location);

// Decimal digits of v.
void appendUnsigned(std::string& out, std::uint64_t v);

}  // namespace xml
}  // namespace msdata
}  // namespace kavro
