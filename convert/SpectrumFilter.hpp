// Which spectra a conversion keeps, and how the written document's data processing
// names each filter.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace convert {

// Which spectra a conversion keeps: those that pass every filter given.
struct SpectrumFilter {
    std::optional<std::size_t> first;        // positions in the input's list, inclusive
    std::optional<std::size_t> last;
    std::optional<double> fromSeconds;       // scan start time in seconds, inclusive; a
    std::optional<double> toSeconds;         // spectrum without a time fails a time filter
    std::vector<int> msLevels;               // MS levels kept
    std::vector<std::string> ids;            // native ids kept
    std::vector<int> scanNumbers;            // scan numbers kept (as MsFile numbers spectra)
    // Asked last, of the spectrum read with its arrays and of its position.
    std::function<bool(const msdata::Spectrum&, std::size_t)> predicate;

    bool empty() const;
    // One text per filter given ("MS levels 1, 2", "scan start time 60 to 120 s", ...),
    // as the written document's data processing names them.
    std::vector<std::string> describe() const;
};

}  // namespace convert
}  // namespace kavro
