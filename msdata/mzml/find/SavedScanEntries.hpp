// Spectra found by the scan of an earlier open of the same gzip file, kept with its saved
// index (msdata/index/SavedScan.hpp): taken when they fit the document and it confirms
// their count, and each entry used once the document confirms it
// (msdata/index/SavedScanCheck.hpp).
#pragma once
#include <cstddef>
#include <string>

#include "msdata/mzml/find/FoundIndex.hpp"
#include "msdata/mzml/find/ListDocument.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace savedscanentries {

// The entries of `saved` into found, when they fit the document (savedscan::decode) and
// it confirms their count: as many as the list declares, the last one's element the last
// of the list (savedscan::endsTheList). Raises what damaged gzip data raise.
bool take(const ListDocument& doc, const std::string& saved, FoundIndex& found);

// Whether entry k of found (taken by take()) leads to its element
// (savedscan::leadsToItsElement); marks it confirmed. Raises what damaged gzip data raise.
bool confirm(const ListDocument& doc, const FoundIndex& found, std::size_t k);

}  // namespace savedscanentries
}  // namespace find
}  // namespace msdata
}  // namespace kavro
