// Spectra found through the trailing index of an indexedmzML document, kept when it is
// confirmed: as many entries as the count attribute of spectrumList declares, each
// leading to the start tag of the spectrum of its position, with the entry's id and
// spotID. Over gzip data every entry is confirmed when the index is read; over any other
// source the count is checked then, and each entry where it is used (confirm()), so that
// opening a file reads no more than its index.
#pragma once
#include <cstddef>

#include "msdata/mzml/find/FoundIndex.hpp"
#include "msdata/mzml/find/ListDocument.hpp"

namespace kavro {
namespace msdata {
namespace find {

namespace trailingindex {

// The trailing index into found when it is kept (or no entries for a document without a
// spectrum list); else false with no entries.
bool read(const ListDocument& doc, FoundIndex& found);

// Whether entry k of found (a trailing index read over a plain source) leads to the start
// tag of its spectrum. `toRead`: the spectrum is read next, so the tag is read through
// the stream, whose buffer then serves the read; else with a small read of its own.
// Marks the entry confirmed.
bool confirm(const ListDocument& doc, const FoundIndex& found, std::size_t k, bool toRead);

}  // namespace trailingindex

}  // namespace find
}  // namespace msdata
}  // namespace kavro
