// Finding the root element of an XML file from its first bytes, as the XML readers do
// to recognise a file.
#pragma once
#include <string>

namespace kavro {
namespace msdata {

// The name of the first element after the XML declaration whose name does not begin
// with "?" or "!" (so comments, document-type declarations and processing instructions
// are skipped). Bytes 0 and 128..255 are ignored. Throws util::unsupported_format_error
// "[GetXMLRootElement] Root element not found (header is not well-formed XML)" when
// there is no declaration or no such element.
std::string GetXMLRootElement(const std::string& fileheader);

}  // namespace msdata
}  // namespace kavro
