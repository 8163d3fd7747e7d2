#include "msdata/mzml/Serializer_mzML.hpp"

#include <stdexcept>
#include <string>

#include "minimxml/SAXParser.hpp"
#include "msdata/mzml/ChromatogramList_mzML.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/mzml/SpectrumList_mzML.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

// Accepts the indexedmzML root element and stops just after its start tag.
class HandlerIndexedMZML : public minimxml::SAXParser::Handler {
public:
    Status startElement(const std::string& name, const Attributes&, stream_offset position) override {
        if (name != "indexedmzML")
            throw util::malformed_data_error("[SpectrumList_mzML::HandlerIndexedMZML] Unexpected element name: " + name,
                                             position);
        return Status::Done;
    }
};

}  // namespace

struct Serializer_mzML::Impl {
    Config config;
};

Serializer_mzML::Serializer_mzML(const Config& config) : impl_(std::make_shared<Impl>(Impl{config})) {}

void Serializer_mzML::read(std::shared_ptr<std::istream> is, MSData& msd) const {
    read(util::InputSource::over(std::move(is)), msd);
}

void Serializer_mzML::read(std::shared_ptr<util::InputSource> source, MSData& msd) const {
    if (!source) throw std::invalid_argument("[Serializer_mzML::read()] Bad istream.");
    if (source->stream()->fail()) throw util::malformed_data_error("[Serializer_mzML::read()] Bad istream.");
    std::istream& is = *source->stream();
    is.seekg(0);
    if (impl_->config.indexed) {
        HandlerIndexedMZML handler;
        minimxml::SAXParser::parse(is, handler);
    }
    // The header is read once: the spectrum list takes the spectrumList start tag from
    // this read.
    IO::SpectrumListStart start;
    IO::read(is, msd, IO::IgnoreSpectrumList, &start, impl_->config.imaging);
    // Neither list reads anything here: each finds its index when first asked.
    msd.run.spectrumListPtr = impl_->config.scanSpectraAtOpen
                                  ? SpectrumList_mzML::createScanned(source, msd, impl_->config.indexed, start)
                                  : SpectrumList_mzML::create(source, msd, impl_->config.indexed, start);
    msd.run.chromatogramListPtr = ChromatogramList_mzML::create(source, msd, impl_->config.indexed);
}

}  // namespace msdata
}  // namespace kavro
