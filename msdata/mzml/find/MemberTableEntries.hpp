// Spectra found through the member table of a self-indexed gzip file
// (util/gzip/gzip_member_table.hpp): a member per spectrum, named by its id's number, taken
// when the table lists as many spectra as the spectrumList count declares, in members
// after the one the count stands in, and those members lie inside the list
// (MemberTableChecks.hpp); each entry is checked at its member on first use.
#pragma once
#include <cstddef>

#include "msdata/mzml/find/GradualScan.hpp"
#include "msdata/mzml/find/ListDocument.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace membertableentries {

// The entries of the member table into progress (fromTable) when it fits the document;
// else the source drops the table. Raises what damaged gzip data raise.
void take(const ListDocument& doc, Progress& progress);

// Whether entry k of the table fits: the member's first start tag is spectrum k's, with
// an id that ends with the slot's number, and the member holds whole spectra only; then
// the entry is filled and marked checked. Raises what damaged gzip data raise.
bool check(const ListDocument& doc, Progress& progress, std::size_t k);

}  // namespace membertableentries
}  // namespace find
}  // namespace msdata
}  // namespace kavro
