// What the content of a self-indexed gzip mzML file (util/gzip/gzip_member_table.hpp) must
// show before its member table serves the spectrum list: that every member it names
// lies inside the document's spectrum list. The header member ends right after the
// spectrumList start tag (nothing but blanks after it), the member after the spectra
// begins with the spectrumList end tag, and each spectrum member holds whole spectrum
// elements and blanks only; so that nothing is served from beyond the root element, from
// inside a comment, or from a member the list does not reach. A member that holds more
// spectra than its own is left to the count and index checks of the list. Each check reads only what
// it looks at; damaged gzip data raise as they are met (util::gzip_data_error), and a
// document that cannot be parsed where it is looked at does not fit.
#pragma once
#include <cstdint>
#include <istream>

namespace kavro {
namespace msdata {
namespace membertable {

// Whether the spectrumList start tag at `listStart` is followed by blanks only up to
// `headEnd`, where the first spectrum member begins.
bool headEndsAtListStart(std::istream& is, std::int64_t listStart, std::int64_t headEnd);

// Whether the content at `at` (a member start) is blanks, then the spectrumList end tag.
bool closesList(std::istream& is, std::int64_t at);

// Whether [from, to) (a member's content, from the start tag of its spectrum) holds that
// spectrum element whole, and after it only blanks, whole comments and whole spectrum
// elements.
bool holdsSpectra(std::istream& is, std::int64_t from, std::int64_t to);

}  // namespace membertable
}  // namespace msdata
}  // namespace kavro
