/*
 * Serves stored chromatogram pointers by index, checking bounds and null entries, and resolves
 * their references in place.
 */
#include "msdata/model/ChromatogramListSimple.hpp"

#include <stdexcept>

#include "msdata/model/References.hpp"

namespace kavro {
namespace msdata {

const ChromatogramIdentity& ChromatogramListSimple::chromatogramIdentity(std::size_t index) const {
    // The identity is a base of the stored Chromatogram, so the returned reference stays valid
    // while the list keeps that entry.
    return *chromatogram(index, false);
}

ChromatogramPtr ChromatogramListSimple::chromatogram(std::size_t index, bool) const {
    if (index >= chromatograms.size())
        throw std::out_of_range("[MSData::ChromatogramListSimple::chromatogram()] Invalid index.");
    if (!chromatograms[index])
        throw std::logic_error("[MSData::ChromatogramListSimple::chromatogram()] Null ChromatogramPtr.");
    return chromatograms[index];
}

void ChromatogramListSimple::resolveReferences(const MSData& msd) {
    for (const ChromatogramPtr& c : chromatograms) {
        // Entries are resolved in place, so every holder of a pointer to one sees the resolved
        // references.
        if (c) References::resolve(*c, msd);
    }
}

}  // namespace msdata
}  // namespace kavro
