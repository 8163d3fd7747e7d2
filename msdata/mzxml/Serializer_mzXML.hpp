// Reads the header of an mzXML document (everything before the first <scan>) into an
// MSData: source files from <parentFile>, instrument configurations from <msInstrument>
// or <instrument>, software and centroiding from <dataProcessing>, and the document id;
// then installs a SpectrumList_mzXML over the stream as the run's spectrum list.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class Serializer_mzXML {
public:
    struct Config {
        bool indexed;     // use the index stored at the end of the document (default true)
        bool scanAsRead;  // unindexed, the scans found as they are read (SpectrumList_mzXML::createScanned)
        Config() : indexed(true), scanAsRead(false) {}
    };

    explicit Serializer_mzXML(const Config& config = Config());

    // Parses source from offset 0. Throws "[Serializer_mzXML::read()] Bad istream." as
    // std::invalid_argument for a null source, util::malformed_data_error for a failed
    // stream; SpectrumList_mzXML::index_not_found when indexed and the stored index cannot
    // be used (msd then holds the header); and util::malformed_data_error for an
    // unexpected element in the header or a fileType other than "RAWData" or
    // "processedData".
    void read(std::shared_ptr<util::InputSource> source, MSData& msd) const;
    // The same over any stream (util::InputSource::over).
    void read(std::shared_ptr<std::istream> is, MSData& msd) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
