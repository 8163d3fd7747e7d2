/*
 * Finds a root element name by keeping only ASCII bytes 1 to 127 of a file head and searching them
 * with one regular expression compiled on first use. It throws unsupported_format_error when no
 * match is found.
 */
#include "msdata/reader/XMLRootElement.hpp"

#include <boost/regex.hpp>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

std::string GetXMLRootElement(const std::string& fileheader) {
    // Compiled once, thread-safely; a compiled expression may be shared between threads.
    static const boost::regex rootElement("<\\?xml.*?>.*?<([^?!]\\S+?)[\\s>]",
                                          boost::regex::perl | boost::regex::mod_s);

    // Dropping bytes 0 and 128 to 255 lets UTF-16 text and zero-byte padding still match:
    // "<\0?\0x\0" becomes "<?x".
    std::string text;
    text.reserve(fileheader.size());
    for (char c : fileheader) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 1 && u <= 127) text.push_back(c);
    }

    boost::smatch match;
    // A match needs an XML declaration first. The capture is at least two characters, one that is
    // not "?" or "!" then one or more non-space ones, up to whitespace or ">".
    if (!boost::regex_search(text, match, rootElement))
        throw util::unsupported_format_error(
            "[GetXMLRootElement] Root element not found (header is not well-formed XML)");
    return match[1].str();
}

}  // namespace msdata
}  // namespace kavro
