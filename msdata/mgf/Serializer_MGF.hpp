// Reads the header of an MGF (Mascot Generic Format) document: the file content terms
// and a spectrum list over the open stream.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class Serializer_MGF {
public:
    Serializer_MGF();

    // Adds MS_MSn_spectrum and MS_centroid_spectrum to the file content, installs a
    // SpectrumList_MGF on source (which indexes the file at once) and an empty
    // ChromatogramListSimple. Throws "[Serializer_MGF::read()] Bad istream." as
    // std::invalid_argument when source is null, util::malformed_data_error when its
    // stream has failed, and what building the index throws.
    void read(std::shared_ptr<util::InputSource> source, MSData& msd) const;
    // The same over any stream (util::InputSource::over).
    void read(std::shared_ptr<std::istream> is, MSData& msd) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
