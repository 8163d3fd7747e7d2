/*
 * Checks the input, then fills an MSData with the MGF file content terms, a spectrum list indexed
 * over the source, and an empty chromatogram list.
 */
#include "msdata/mgf/Serializer_MGF.hpp"

#include <stdexcept>

#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/mgf/SpectrumList_MGF.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

// Impl holds no state.
struct Serializer_MGF::Impl {};

Serializer_MGF::Serializer_MGF() : impl_(std::make_shared<Impl>()) {}

void Serializer_MGF::read(std::shared_ptr<std::istream> is, MSData& msd) const {
    read(util::InputSource::over(std::move(is)), msd);
}

void Serializer_MGF::read(std::shared_ptr<util::InputSource> source, MSData& msd) const {
    // A null source is the caller's error (invalid_argument), while a failed stream counts as bad
    // data.
    if (!source) throw std::invalid_argument("[Serializer_MGF::read()] Bad istream.");
    if (!*source->stream()) throw util::malformed_data_error("[Serializer_MGF::read()] Bad istream.");
    // Indexing needs to start at offset 0, whatever position the stream was left at.
    source->stream()->seekg(0);
    msd.fileDescription.fileContent.set(cv::MS_MSn_spectrum);
    msd.fileDescription.fileContent.set(cv::MS_centroid_spectrum);
    // Creating the list indexes the whole file now, so its format errors are thrown from here.
    msd.run.spectrumListPtr = SpectrumList_MGF::create(source, msd);
    // MGF has no chromatograms, so the list stays empty.
    msd.run.chromatogramListPtr = std::make_shared<ChromatogramListSimple>();
}

}  // namespace msdata
}  // namespace kavro
