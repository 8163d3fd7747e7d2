#include "summary/values/DataArrays.hpp"

#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace summary {

using namespace cv;

std::vector<DataArraySummary> dataArrays(const msdata::Spectrum& spectrum) {
    std::vector<DataArraySummary> out;
    out.reserve(spectrum.binaryDataArrayPtrs.size());
    for (const msdata::BinaryDataArrayPtr& a : spectrum.binaryDataArrayPtrs) {
        if (!a) continue;
        DataArraySummary d;
        const data::CVParam term = a->cvParamChild(MS_binary_data_array);
        if (!term.empty()) {
            d.accession = termRecord(term.cvid).accession;
            // A non-standard array carries its own name as the term's value.
            d.name = term.cvid == MS_non_standard_data_array && !term.value.empty() ? term.value : term.name();
            if (term.units != CVID_Unknown) {
                d.unitAccession = termRecord(term.units).accession;
                d.unitName = termRecord(term.units).name;
            }
        }
        const data::CVParam type = a->cvParamChild(MS_binary_data_type);
        if (!type.empty()) d.dataType = termRecord(type.cvid).accession;
        d.values = a->data;
        d.integers = a->integers;
        d.strings = a->strings;
        // By the vocabulary's name: writers name some of these terms their own way.
        const data::CVParam compression = a->cvParamChild(MS_binary_data_compression_type);
        if (!compression.empty()) d.compression = termRecord(compression.cvid).name;
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace summary
}  // namespace kavro
