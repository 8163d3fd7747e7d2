// Every data array of a spectrum as the file names it: its term, unit and values.
#pragma once
#include <cstdint>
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
    std::string dataType;       // the binary data type's term, e.g. "MS:1000523"; empty when none
    std::string unitName;       // the unit term's name; empty without a unit
    std::vector<std::int64_t> integers;  // an integer array's values exactly; empty otherwise
    std::vector<std::string> strings;    // a string array's texts (values then empty)
    std::string compression;    // name of the array's (first) compression term, e.g.
                                // "zstd compression"; empty when it has none
    bool isStrings() const { return dataType == "MS:1001479"; }
    bool isIntegers() const { return dataType == "MS:1000519" || dataType == "MS:1000522"; }
};

// The spectrum's arrays in file order (read with its binary data).
std::vector<DataArraySummary> dataArrays(const msdata::Spectrum& spectrum);

}  // namespace summary
}  // namespace kavro
