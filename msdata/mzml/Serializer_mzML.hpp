// Reads the header of an mzML document (plain, or wrapped in indexedmzML) into an MSData
// and installs the spectrum and chromatogram lists over the open stream.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class Serializer_mzML {
public:
    struct Config {
        bool indexed;  // the document's root element is indexedmzML (default true)
        // The spectrum list scans the spectra at once (default false), for a stream where
        // reaching the trailing index costs a pass through them anyway; the trailing index
        // serves only when the scan fails.
        bool scanSpectraAtOpen;
        // The document is an imzML one (default false): its header is read as
        // IO::read's imaging option says.
        bool imaging;

        Config() : indexed(true), scanSpectraAtOpen(false), imaging(false) {}
    };

    explicit Serializer_mzML(const Config& config = Config());

    // From offset 0: with indexed, checks the indexedmzML root element; reads the header
    // up to the spectrum list (chromatograms of a document without spectrum list are read
    // on the way) and resolves its references; then sets the run's spectrum list to a
    // SpectrumList_mzML and its chromatogram list to a ChromatogramList_mzML, both over
    // source. Throws "[Serializer_mzML::read()] Bad istream." (std::invalid_argument when
    // source is null, util::malformed_data_error when its stream has failed),
    // util::malformed_data_error "[SpectrumList_mzML::HandlerIndexedMZML] Unexpected
    // element name: " + root when indexed and the root is another element, and what
    // reading the header and building the chromatogram index throw.
    void read(std::shared_ptr<util::InputSource> source, MSData& msd) const;
    // The same over any stream (util::InputSource::over).
    void read(std::shared_ptr<std::istream> is, MSData& msd) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
