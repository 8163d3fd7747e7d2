// A document that ends inside an element list (its start tag met, its end tag never): a
// file cut short, between two elements or inside one. The elements begun before the end
// are served; whatever needs the rest of the list (the count, an element beyond the last
// one found, a lookup that finds nothing) raises, so that a cut file never reads as a
// shorter whole one. A complete list whose count attribute is wrong is no such thing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kavro {
namespace msdata {

struct ListCut {
    std::size_t found = 0;                // elements begun before the end
    std::optional<std::size_t> declared;  // the list's count attribute, when it has one
    std::int64_t end = -1;                // where the content ends; -1 unknown

    // Raises util::malformed_data_error at `end`: "[SpectrumList_mzML] The file ends
    // before its spectrumList is closed: 25000 spectra declared, 9999 found; it is cut
    // short." (`list`, `listElement` and `elements` name them).
    [[noreturn]] void raise(const char* list, const char* listElement, const char* elements) const;
};

}  // namespace msdata
}  // namespace kavro
