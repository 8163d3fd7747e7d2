#include "msdata/mzml/SpectrumList_mzML.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "minimxml/EndTag.hpp"
#include "msdata/index/ElementIndex.hpp"
#include "msdata/model/References.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/mzml/find/SpectrumFinder.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

namespace {

using find::SpectrumFinder;

// The list parses spectrum elements; where each one is, the finder decides.
class SpectrumList_mzMLImpl : public SpectrumList_mzML {
public:
    SpectrumList_mzMLImpl(std::unique_ptr<SpectrumFinder> finder, const MSData& msd)
        : finder_(std::move(finder)), msd_(msd) {}

    std::size_t size() const override { return finder_->size(); }
    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override { return finder_->identity(index); }
    bool has(std::size_t index) const override { return finder_->has(index); }
    std::optional<std::size_t> knownSize() const override { return finder_->knownSize(); }
    std::optional<std::size_t> declaredSize() const override {
        const IO::SpectrumListStart& start = finder_->document().start;
        return start.found ? start.count : std::nullopt;
    }
    std::size_t find(const std::string& id) const override { return finder_->find(id); }
    IndexList findSpotID(const std::string& spotID) const override { return finder_->findSpotID(spotID); }
    bool mayNameSourceFiles() const override { return finder_->mayNameSourceFiles(); }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

    // A list over a sibling of the source that shares the index (InputSource::sibling()).
    SpectrumListPtr cursor() const override {
        std::unique_ptr<SpectrumFinder> finder = finder_->cursor();
        if (!finder) return nullptr;
        auto list = std::make_shared<SpectrumList_mzMLImpl>(std::move(finder), msd_);
        list->dp = dp;
        return list;
    }
    std::optional<std::string> findReaderData(const std::string& key) const override {
        return finder_->document().source->findReaderData(key);
    }
    void keepReaderData(const std::string& key, std::string data) const override {
        finder_->document().source->keepReaderData(key, std::move(data));
    }

    // A plain file's stream skips what it does not read (a gzip one inflates it), and a
    // spectrum is mostly its arrays' decoding.
    bool worthReadingAhead() const override { return !finder_->document().endIsCostly; }

private:
    const std::unique_ptr<SpectrumFinder> finder_;
    mutable IO::SpectrumReading reading_;  // kept from one spectrum read to the next
    const MSData& msd_;
};

SpectrumPtr SpectrumList_mzMLImpl::spectrum(std::size_t index, bool getBinaryData) const {
    const std::vector<SpectrumIdentity>& entries = finder_->entriesToRead(index);
    const bool finding = finder_->finding();
    const int version = IO::schemaVersion(msd_);
    std::istream& is = *finder_->document().is;
    // Every entry was confirmed or scanned: the element at its offset is its spectrum.
    // Entries of a saved scan are checked against the spectrum's index, and rescanned.
    const bool scanned = finder_->entriesScanned();
    std::shared_ptr<const find::FoundIndex> rebuilt;
    std::int64_t readEnd = -1;
    const std::vector<SpectrumIdentity>* known = &entries;  // the rebuilt index after a rescan
    SpectrumPtr result;
    try {
        result = find::SpectrumIndex::readElement<Spectrum>(
            is, entries, index, scanned,
            [&](std::istream& in, Spectrum& spectrum) {
                // A read without the arrays stops at the first one; the last spectrum, the one
                // a file cut short loses the rest of, must still be whole for it, as for a read
                // with them. While the spectra are still being found, the last one found may
                // be that one.
                if (IO::read(in, spectrum, reading_, getBinaryData, version, &msd_) && index + 1 >= known->size())
                    minimxml::skipPastEndTag(in, "spectrum");
                readEnd = in ? static_cast<std::int64_t>(in.tellg()) : -1;
            },
            [&]() -> const std::vector<SpectrumIdentity>& {
                rebuilt = finder_->rescan();
                known = &rebuilt->entries;
                return rebuilt->entries;
            });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        finder_->document().raiseDamagedGzip();
        throw;
    }
    // The read went through the last entry found: the scan goes on from where it ended.
    if (finding) finder_->readEnded(index, readEnd);
    References::resolve(*result, msd_);
    return result;
}

std::shared_ptr<SpectrumList_mzMLImpl> makeList(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                                bool indexed, bool scanFirst, const IO::SpectrumListStart& start) {
    if (!source) throw std::invalid_argument("[SpectrumList_mzML::create()] Bad istream.");
    if (source->stream()->fail()) throw util::malformed_data_error("[SpectrumList_mzML::create()] Bad istream.");
    find::ListDocument doc;
    doc.is = source->stream();
    doc.source = std::move(source);
    doc.start = start;
    doc.endIsCostly = scanFirst;
    return std::make_shared<SpectrumList_mzMLImpl>(std::make_unique<SpectrumFinder>(std::move(doc), indexed), msd);
}

}  // namespace

SpectrumListPtr SpectrumList_mzML::create(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed,
                                          const IO::SpectrumListStart& start) {
    return makeList(std::move(source), msd, indexed, false, start);
}

SpectrumListPtr SpectrumList_mzML::createScanned(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                                 bool indexed, const IO::SpectrumListStart& start) {
    return makeList(std::move(source), msd, indexed, true, start);
}

}  // namespace msdata
}  // namespace kavro
