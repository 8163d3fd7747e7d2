// Spectra found by one scan of the spectrum list, in file order: for a document without a
// trailing index, or one that is not kept. A scan that reaches the end of the list is
// kept with the saved gzip index (SavedScan.hpp) for the next open; one that meets the
// end of the document inside the list notes the cut and keeps nothing.
#pragma once
#include "msdata/mzml/find/FoundIndex.hpp"
#include "msdata/mzml/find/ListDocument.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace fullscan {

// The spectra from the spectrumList start tag (or the stream's start) into found.
void scan(const ListDocument& doc, FoundIndex& found);

}  // namespace fullscan
}  // namespace find
}  // namespace msdata
}  // namespace kavro
