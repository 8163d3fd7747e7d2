// Whether a byte string is an XML name (element and attribute names).
#pragma once
#include <string_view>

namespace kavro {
namespace minimxml {

// True when `name` is a non-empty XML name: ASCII by the name rules (a letter, `_` or
// `:` first, then also digits, `-` and `.`), every other character well-formed UTF-8
// (shortest form, no surrogates) in the ranges XML allows in names.
bool isXmlName(std::string_view name);

}  // namespace minimxml
}  // namespace kavro
