/*
 * Reports a list cut short by the end of the file, giving the count the list declared and the
 * count found.
 */
#include "msdata/index/ListCut.hpp"

#include <string>

#include "util/errors.hpp"

namespace kavro {
namespace msdata {

void ListCut::raise(const char* list, const char* listElement, const char* elements) const {
    // Without a count attribute the text reads, for example, "no count declared, 9999 found".
    const std::string declaredText =
        declared ? std::to_string(*declared) + " " + elements + " declared" : "no count declared";
    throw util::malformed_data_error(std::string("[") + list + "] The file ends before its " + listElement +
                                         " is closed: " + declaredText + ", " + std::to_string(found) +
                                         " found; it is cut short.",
                                     end);
}

}  // namespace msdata
}  // namespace kavro
