/*
 * Fetches one spectrum through the list and turns a null result into a runtime_error naming the
 * index, so callers never receive null.
 */
#include "summary/values/AdapterSpectrum.hpp"

#include <stdexcept>
#include <string>

namespace kavro {
namespace summary {

msdata::SpectrumPtr adapterSpectrum(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData) {
    msdata::SpectrumPtr s = list.spectrum(index, getBinaryData);
    if (!s)
        throw std::runtime_error("[VaskAdapter] Null spectrum at index " + std::to_string(index));
    return s;
}

}  // namespace summary
}  // namespace kavro
