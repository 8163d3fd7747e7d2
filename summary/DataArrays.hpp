// Every data array of a spectrum as the file names it: its term, unit and values.
#pragma once
#include <string>
#include <vector>

#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace summary {

struct DataArraySummary {
    std::string accession;      // the array's term, e.g. "MS:1000514"; empty when it has none
    std::string name;           // the term's name; a non-standard data array's own name
    std::string unitAccession;  // empty when the file gives no unit
    std::vector<double> values; // decoded, whatever the encoding (integer arrays too)
    std::string compression;    // name of the array's (first) compression term, e.g.
                                // "zstd compression"; empty when it has none
};

// The spectrum's arrays in file order (read with its binary data).
std::vector<DataArraySummary> dataArrays(const msdata::Spectrum& spectrum);

}  // namespace summary
}  // namespace kavro
