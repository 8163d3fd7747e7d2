/*
 * Default bodies of the chromatogram list interface: a linear id search and a null list-wide data
 * processing.
 */
#include "msdata/model/ChromatogramList.hpp"

namespace kavro {
namespace msdata {

std::size_t ChromatogramList::find(const std::string& id) const {
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        if (chromatogramIdentity(i).id == id) return i;
    }
    // No match returns n, one past the last valid index.
    return n;
}

DataProcessingPtr ChromatogramList::dataProcessingPtr() const { return DataProcessingPtr(); }

}  // namespace msdata
}  // namespace kavro
