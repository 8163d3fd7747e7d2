#include "msdata/SpectrumList_mzML.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/IO_mzML.hpp"
#include "msdata/IO_mzML_Attributes.hpp"
#include "msdata/IO_mzML_ElementIndex.hpp"
#include "msdata/ListIndex.hpp"
#include "msdata/References.hpp"
#include "util/random_access_compressed_ifstream.hpp"

namespace kavro {
namespace msdata {

namespace {

using minimxml::SAXParser::Handler;

// Counts up to this many entries are made without asking the stream's size.
const std::size_t kEntriesWithoutSizeCheck = 1 << 16;
// The fewest bytes a spectrum element can take: <spectrum/>.
const std::int64_t kSmallestSpectrum = 11;

// Reads the count attribute of spectrumList and stops there.
class HandlerSpectrumListCount : public Handler {
public:
    std::size_t count = 0;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != "spectrumList") return Status::Ok;
        unsigned value = 0;
        getAttribute(attributes, "count", value);
        count = value;
        return Status::Done;
    }
};

// The first start tag from the stream's position: whether it is a spectrum element, its
// index attribute (read as the spectrum handler reads it) and whether it names a source
// file of its own.
class HandlerSpectrumTag : public Handler {
public:
    bool isSpectrum = false;
    std::size_t index = static_cast<std::size_t>(-1);
    bool namesSourceFile = false;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        isSpectrum = name == "spectrum";
        if (isSpectrum) {
            IO::detail::readUnsigned(attributes, "index", index);
            namesSourceFile = attributes.contains("sourceFileRef");
        }
        return Status::Done;
    }
};

struct SpectrumElement {
    using Identity = SpectrumIdentity;
    static constexpr const char* list = "SpectrumList_mzML";
    static constexpr const char* element = "spectrum";
    static constexpr const char* listElement = "spectrumList";
    static constexpr const char* indexName = "spectrum";
    static constexpr const char* identityName = "spectrumIdentity";
    static constexpr const char* readName = "spectrum()";
    static constexpr const char* offsetHandler = "HandlerIndexOffset";
    static constexpr bool indexOffsetEnds = false;

    static void readAttributes(const Handler::Attributes& attributes, SpectrumIdentity& entry) {
        Handler::getAttribute(attributes, "spotID", entry.spotID);
    }
};

using SpectrumIndex = IO::ElementIndex<SpectrumElement>;

class SpectrumList_mzMLImpl : public SpectrumList_mzML {
public:
    SpectrumList_mzMLImpl(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed, bool scanFirst)
        : is_(std::move(is)), msd_(msd), indexed_(indexed), scanFirst_(scanFirst) {}

    std::size_t size() const override {
        std::call_once(countOnce_, [this] { readSpectrumCount(); });
        return spectrumCount_;
    }

    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        buildIndex();
        return identityAt(index_, index, "[SpectrumList_mzML::spectrumIdentity()] Index out of bounds.");
    }

    std::size_t find(const std::string& id) const override {
        buildIndex();
        return findId(idToIndex_, id, size());
    }

    IndexList findSpotID(const std::string& spotID) const override {
        buildIndex();
        auto it = spotIDToIndexList_.find(spotID);
        return it == spotIDToIndexList_.end() ? IndexList() : it->second;
    }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

    // The index, built once at first need.
    void buildIndex() const {
        std::call_once(indexOnce_, [this] { createIndex(); });
    }

    // A scan saw every spectrum element; entries from the trailing index are looked at
    // one start tag each.
    bool mayNameSourceFiles() const override {
        buildIndex();
        std::call_once(sourceFilesOnce_, [this] {
            mayNameSourceFiles_ = scanned_ ? namesSourceFile_ : !entriesConfirmedWithoutSourceFiles();
        });
        return mayNameSourceFiles_;
    }

private:
    void readSpectrumCount() const;
    void createIndex() const;
    void readIndex() const;
    void scanIndex() const;
    // readIndex(), or false with the entries reset when it fails.
    bool readIndexOrReset() const;
    void createMaps() const;
    // True when every entry of the declared count leads to the spectrum element of its
    // position (so no read will rescan) and none of them names a source file.
    bool entriesConfirmedWithoutSourceFiles() const;
    // The index emptied and filled with default entries for the declared count, as far
    // as the stream's size could hold spectra.
    void resetIndex() const;

    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    mutable bool indexed_;
    const bool scanFirst_;  // scan, and read the trailing index only when the scan fails
    mutable bool scanned_ = false;  // index_ was built by a scan of the stream
    mutable bool namesSourceFile_ = false;  // ... which met a spectrum naming a source file
    mutable std::once_flag sourceFilesOnce_;
    mutable bool mayNameSourceFiles_ = true;
    mutable std::once_flag countOnce_;
    mutable std::once_flag indexOnce_;
    mutable std::size_t spectrumCount_ = 0;
    mutable std::vector<SpectrumIdentity> index_;
    mutable std::map<std::string, std::size_t> idToIndex_;
    mutable std::map<std::string, IndexList> spotIDToIndexList_;
};

void SpectrumList_mzMLImpl::readSpectrumCount() const {
    // An earlier parse that ran to the end of the stream leaves it failed.
    is_->clear();
    is_->seekg(0);
    HandlerSpectrumListCount handler;
    minimxml::SAXParser::parse(*is_, handler);
    spectrumCount_ = handler.count;
}

void SpectrumList_mzMLImpl::resetIndex() const {
    std::size_t entries = spectrumCount_;
    if (entries > kEntriesWithoutSizeCheck) {
        is_->clear();
        is_->seekg(0, std::ios_base::end);
        const std::int64_t streamSize = static_cast<std::int64_t>(is_->tellg());
        const std::size_t fit = streamSize > 0 ? static_cast<std::size_t>(streamSize / kSmallestSpectrum) : 0;
        entries = std::min(entries, fit);
    }
    index_.clear();
    index_.shrink_to_fit();
    index_.resize(entries);
}

void SpectrumList_mzMLImpl::createIndex() const {
    std::call_once(countOnce_, [this] { readSpectrumCount(); });
    resetIndex();
    if (indexed_ && scanFirst_) {
        try {
            scanIndex();
        } catch (const std::runtime_error&) {
            // A spectrum the scan cannot pass need not hide the others the index lists.
            const std::exception_ptr scanFailure = std::current_exception();
            resetIndex();
            if (!readIndexOrReset()) std::rethrow_exception(scanFailure);
        }
    } else if (!indexed_ || !readIndexOrReset()) {
        scanIndex();
    }
    createMaps();
}

void SpectrumList_mzMLImpl::readIndex() const { SpectrumIndex::read(*is_, index_, spectrumCount_); }

bool SpectrumList_mzMLImpl::readIndexOrReset() const {
    try {
        readIndex();
        return true;
    } catch (const std::runtime_error&) {
        // What a failed index read left in the entries must not outlive it.
        resetIndex();
        return false;
    }
}

void SpectrumList_mzMLImpl::scanIndex() const {
    const SpectrumIndex::ScanResult scan = SpectrumIndex::scan(*is_, index_);
    scanned_ = true;
    namesSourceFile_ = scan.namesSourceFile;
    // A document that holds fewer spectra than it declares (a count left from a larger
    // run, a file cut short) serves the spectra present, in file order.
    if (scan.found < spectrumCount_) {
        index_.resize(scan.found);
        spectrumCount_ = scan.found;
    }
}

void SpectrumList_mzMLImpl::createMaps() const {
    mapIds(index_, idToIndex_);
    spotIDToIndexList_.clear();
    for (std::size_t k = 0; k < index_.size(); ++k)
        if (!index_[k].spotID.empty()) spotIDToIndexList_[index_[k].spotID].push_back(k);
}

bool SpectrumList_mzMLImpl::entriesConfirmedWithoutSourceFiles() const {
    if (index_.size() != spectrumCount_) return false;
    for (std::size_t k = 0; k < index_.size(); ++k) {
        if (index_[k].sourceFilePosition < 0) return false;
        HandlerSpectrumTag tag;
        try {
            seekTo(*is_, index_[k].sourceFilePosition, "");
            minimxml::SAXParser::parse(*is_, tag);
        } catch (const std::exception&) {
            return false;
        }
        if (!tag.isSpectrum || tag.index != k || tag.namesSourceFile) return false;
    }
    return true;
}

SpectrumPtr SpectrumList_mzMLImpl::spectrum(std::size_t index, bool getBinaryData) const {
    buildIndex();
    const int version = IO::schemaVersion(msd_);
    SpectrumPtr result = SpectrumIndex::readElement<Spectrum>(
        *is_, index_, index, scanned_,
        [&](std::istream& is, Spectrum& spectrum) { IO::read(is, spectrum, getBinaryData, version, &msd_); },
        [this] {
            indexed_ = false;
            createIndex();
        });
    References::resolve(*result, msd_);
    return result;
}

std::shared_ptr<SpectrumList_mzMLImpl> makeList(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed,
                                                bool scanFirst) {
    if (!is || is->fail()) throw std::runtime_error("[SpectrumList_mzML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzMLImpl>(std::move(is), msd, indexed, scanFirst);
}

}  // namespace

SpectrumListPtr SpectrumList_mzML::create(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed) {
    return makeList(std::move(is), msd, indexed, false);
}

SpectrumListPtr SpectrumList_mzML::createScanned(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed) {
    const std::shared_ptr<std::istream> stream = is;
    std::shared_ptr<SpectrumList_mzMLImpl> list = makeList(std::move(is), msd, indexed, true);
    try {
        list->buildIndex();
    } catch (const std::exception&) {
        // Damaged gzip data raise here, whatever their garbage broke first; any other
        // failure is left for the first use, which builds the index again and raises.
        util::checkGzipData(*stream);
    }
    return list;
}

}  // namespace msdata
}  // namespace kavro
