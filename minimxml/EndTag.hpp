// Finding where an element ends without parsing what lies between: for a reader that
// stopped inside an element (at data it was not asked for) and must still know whether
// the element is whole.
#pragma once
#include <istream>
#include <string_view>

namespace kavro {
namespace minimxml {

// Reads from the stream's position to just past the first end tag of name ("</name>",
// blanks allowed before the '>'). Returns false, with the stream at its end and failbit
// set, when the stream ends first. Comments and CDATA are not recognised: the text up to
// the end tag must not hold "</name" but as that tag.
bool skipPastEndTag(std::istream& is, std::string_view name);

}  // namespace minimxml
}  // namespace kavro
