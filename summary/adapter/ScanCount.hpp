// Which spectra of a run count as its scans: those of the run's default source file, or
// all of them when the run names none (a merged run). A spectrum that cannot be read
// still counts; only its own requests fail.
#pragma once
#include <cstddef>
#include <limits>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

struct ScanCount {
    std::size_t count = 0;                                     // spectra that count as scans
    std::size_t first = std::numeric_limits<std::size_t>::max();  // first readable one that counts
    std::size_t last = 0;                                      // last readable one that counts
    // False when no spectrum that counts could be read (no first and last).
    bool anyRead() const { return first <= last; }
};

// Reads the spectra of the document's list (headers only) to count its scans. When no
// spectrum can name a source file of its own (the list says so), every spectrum
// counts: then only the first and last readable spectra are read. Throws the first
// spectrum's error when none can be read.
ScanCount countScans(const msdata::MSData& msd);

}  // namespace summary
}  // namespace kavro
