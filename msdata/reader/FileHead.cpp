#include "msdata/reader/FileHead.hpp"

#include <utility>

#include "msdata/reader/XMLRootElement.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

FileHead::FileHead(std::string filename_, std::string head, bool compressed_)
    : filename(std::move(filename_)), bytes(std::move(head)), compressed(compressed_) {
    try {
        root = GetXMLRootElement(bytes);
    } catch (const util::unsupported_format_error&) {
        // No root element: a format that is not XML, or no format at all.
    }
}

}  // namespace msdata
}  // namespace kavro
