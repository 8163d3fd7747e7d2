/*
 * Serves spectra straight from the vector its owner fills. Identity and indexed values are read
 * off the stored spectrum, so each lookup passes through spectrum()'s range and null checks.
 * Resolving references walks the whole vector once.
 */
#include "msdata/model/SpectrumListSimple.hpp"

#include <stdexcept>

#include "msdata/model/References.hpp"

namespace kavro {
namespace msdata {

const SpectrumIdentity& SpectrumListSimple::spectrumIdentity(std::size_t index) const {
    // The reference stays valid while the list holds that entry.
    return *spectrum(index, false);
}

std::string SpectrumListSimple::indexedValue(std::size_t index, cv::CVID cvid) const {
    return spectrum(index, false)->cvParam(cvid).value;
}

SpectrumPtr SpectrumListSimple::spectrum(std::size_t index, bool) const {
    if (index >= spectra.size()) throw std::out_of_range("[MSData::SpectrumListSimple::spectrum()] Invalid index.");
    if (!spectra[index]) throw std::logic_error("[MSData::SpectrumListSimple::spectrum()] Null SpectrumPtr.");
    return spectra[index];
}

void SpectrumListSimple::resolveReferences(const MSData& msd) {
    for (const SpectrumPtr& s : spectra) {
        if (s) References::resolve(*s, msd);
    }
}

}  // namespace msdata
}  // namespace kavro
