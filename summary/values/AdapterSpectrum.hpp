// Reading one spectrum for the scan-reader records: every record read goes through here,
// so each fails alike on a list that gives no spectrum.
#pragma once
#include <cstddef>

#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace summary {

// The spectrum at index of list; throws "[VaskAdapter] Null spectrum at index N" when the
// list gives none, and what the list throws.
msdata::SpectrumPtr adapterSpectrum(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData);

}  // namespace summary
}  // namespace kavro
