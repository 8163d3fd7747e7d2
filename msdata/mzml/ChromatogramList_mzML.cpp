/*
 * Reads the chromatograms of an mzML document on request. create checks the source and builds a
 * list whose ChromatogramFinder owns the stream and the offset index. Each chromatogram() call
 * asks the finder for the entries, parses the one element at index with IO::read, and resolves its
 * references against the document, which the list holds by reference.
 */
#include "msdata/mzml/ChromatogramList_mzML.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/model/References.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/mzml/find/ChromatogramFinder.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

namespace {

using find::ChromatogramFinder;

// The list parses chromatogram elements; where each one is, the finder decides.
class ChromatogramList_mzMLImpl : public ChromatogramList_mzML {
public:
    ChromatogramList_mzMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed)
        : finder_(std::make_unique<ChromatogramFinder>(std::move(source), indexed)), msd_(msd) {}

    std::size_t size() const override { return finder_->size(); }
    const ChromatogramIdentity& chromatogramIdentity(std::size_t index) const override {
        return finder_->identity(index);
    }
    std::size_t find(const std::string& id) const override { return finder_->find(id); }

    ChromatogramPtr chromatogram(std::size_t index, bool getBinaryData) const override {
        // Asked on every call, because a rescan by an earlier read may have replaced the entries.
        const std::vector<ChromatogramIdentity>& entries = finder_->entriesToRead(index);
        ChromatogramPtr result = find::ChromatogramIndex::readElement<Chromatogram>(
            finder_->stream(), entries, index, finder_->scanned(),
            [&](std::istream& is, Chromatogram& chromatogram) { IO::read(is, chromatogram, getBinaryData); },
            [this]() -> const std::vector<ChromatogramIdentity>& { return finder_->rescan(); });
        // Swaps the id-only stubs left by the handlers for msd's own objects, so msd_ must still
        // be alive here.
        References::resolve(*result, msd_);
        return result;
    }

private:
    const std::unique_ptr<ChromatogramFinder> finder_;
    const MSData& msd_;
};

}  // namespace

ChromatogramListPtr ChromatogramList_mzML::create(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                                  bool indexed) {
    if (!source) throw std::invalid_argument("[ChromatogramList_mzML::create()] Bad istream.");
    // A failed stream counts as a data error, while a null source is the caller's error.
    if (source->stream()->fail()) throw util::malformed_data_error("[ChromatogramList_mzML::create()] Bad istream.");
    return std::make_shared<ChromatogramList_mzMLImpl>(std::move(source), msd, indexed);
}

}  // namespace msdata
}  // namespace kavro
