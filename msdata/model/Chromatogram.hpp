// A chromatogram with its identity, precursor, product and binary data arrays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msdata/model/Description.hpp"
#include "msdata/model/Precursor.hpp"
#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace msdata {

struct ChromatogramIdentity {
    std::size_t index = 0;                 // position in the list
    std::string id;
    std::int64_t sourceFilePosition = -1;  // byte offset of the element in its file; -1 unknown
};

struct Chromatogram : public ChromatogramIdentity, public ParamContainer {
    std::size_t defaultArrayLength = 0;
    DataProcessingPtr dataProcessingPtr;
    Precursor precursor;
    Product product;
    std::vector<BinaryDataArrayPtr> binaryDataArrayPtrs;
};
typedef std::shared_ptr<Chromatogram> ChromatogramPtr;

}  // namespace msdata
}  // namespace kavro
