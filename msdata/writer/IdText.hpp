// Ids as the mzML schema wants them: header objects named by XML names (unique in the
// document), spectra by "key=value" native ids.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {
namespace msdata {
namespace xml {

// `id` made an XML name (xs:ID): ASCII letters, digits, '_', '-' and '.' are kept, as are
// the bytes of well-formed non-ASCII UTF-8 characters; every other byte becomes '_', and a
// first character that may not start a name (a digit, '-', '.') gets '_' before it. An
// empty id becomes "_".
std::string xmlName(std::string_view id);

// Whether `id` is a native id the schema takes: "key=value" pairs, each part without
// white space, joined by single blanks.
bool isNativeId(std::string_view id);

// `id` made such a native id: kept when it is one; a bare decimal number N becomes
// "scan=N" (the scan-number form); an empty id "index=POSITION"; any other "id=" + the id
// with each white-space character turned into '_'.
std::string nativeId(std::string_view id, std::size_t position);

}  // namespace xml
}  // namespace msdata
}  // namespace kavro
