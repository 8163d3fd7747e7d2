#include "msdata/mzml/ChromatogramList_mzML.hpp"

#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/index/ElementIndex.hpp"
#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SavedScan.hpp"
#include "msdata/model/References.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

namespace {

using minimxml::SAXParser::Handler;

// The key of the scan kept with a saved gzip index (msdata/index/SavedScan.hpp).
constexpr const char* kSavedScanKey = "mzML chromatogram scan 1";

struct ChromatogramElement {
    using Identity = ChromatogramIdentity;
    static constexpr const char* list = "ChromatogramList_mzML";
    static constexpr const char* element = "chromatogram";
    static constexpr const char* listElement = "chromatogramList";
    static constexpr const char* indexName = "chromatogram";
    static constexpr const char* identityName = "chromatogramIdentity";
    static constexpr const char* readName = "chromatogram()";
    static constexpr const char* offsetHandler = "HandlerIndexListOffset";
    static constexpr bool indexOffsetEnds = true;
    static constexpr bool textInIndexFails = false;

    static void offsetEntry(const Handler::Attributes& attributes, ChromatogramIdentity& entry) {
        Handler::getAttribute(attributes, "idRef", entry.id);
    }
    static void elementEntry(const Handler::Attributes& attributes, ChromatogramIdentity& entry) {
        Handler::getAttribute(attributes, "id", entry.id);
    }
};

using ChromatogramIndex = IO::ElementIndex<ChromatogramElement>;

class ChromatogramList_mzMLImpl : public ChromatogramList_mzML {
public:
    ChromatogramList_mzMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed)
        : source_(std::move(source)), is_(source_->stream()), msd_(msd), indexed_(indexed) {}

    std::size_t size() const override {
        buildIndex();
        return index_.size();
    }

    const ChromatogramIdentity& chromatogramIdentity(std::size_t index) const override {
        buildIndex();
        return identityAt(index_, index, "[ChromatogramList_mzML::chromatogramIdentity()] Index out of bounds.");
    }

    std::size_t find(const std::string& id) const override {
        buildIndex();
        return findId(idToIndex_, id, size());
    }

    ChromatogramPtr chromatogram(std::size_t index, bool getBinaryData) const override;

private:
    // The index, built at first need: the chromatograms of a gzip file lie behind its
    // spectra, which are found as they are read.
    void buildIndex() const {
        std::call_once(indexOnce_, [this] { createIndex(indexed_); });
    }
    void createIndex(bool indexed) const;
    void readIndex() const;
    void scanIndex() const;

    std::shared_ptr<util::InputSource> source_;  // the file; is_ is its stream
    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    const bool indexed_;
    mutable std::once_flag indexOnce_;
    mutable std::vector<ChromatogramIdentity> index_;
    mutable bool scanned_ = false;  // index_ was built by a scan of the stream
    mutable bool savedScanTried_ = false;  // the scan kept with a saved gzip index was looked for
    mutable std::map<std::string, std::size_t> idToIndex_;
};

void ChromatogramList_mzMLImpl::createIndex(bool indexed) const {
    bool scan = !indexed;
    if (indexed) {
        try {
            readIndex();
        } catch (const std::runtime_error&) {
            scan = true;
        }
    }
    if (scan) scanIndex();
    mapIds(index_, idToIndex_);
}

void ChromatogramList_mzMLImpl::readIndex() const {
    index_.clear();
    ChromatogramIndex::read(*is_, index_, 0);
}

void ChromatogramList_mzMLImpl::scanIndex() const {
    index_.clear();
    // Once per list: the scan of an earlier open of the same file, kept with its saved
    // gzip index; its entries are checked by each read (not scanned_). A rescan scans.
    if (!savedScanTried_) {
        savedScanTried_ = true;
        bool unused = false;
        const std::optional<std::string> saved = source_->findReaderData(kSavedScanKey);
        if (saved && savedscan::decode(*saved, 0, index_, unused)) {
            scanned_ = false;
            return;
        }
        index_.clear();
    }
    ChromatogramIndex::scan(*is_, index_);
    scanned_ = true;
    source_->keepReaderData(kSavedScanKey, savedscan::encode(index_, false, 0));
}

ChromatogramPtr ChromatogramList_mzMLImpl::chromatogram(std::size_t index, bool getBinaryData) const {
    buildIndex();
    ChromatogramPtr result = ChromatogramIndex::readElement<Chromatogram>(
        *is_, index_, index, scanned_,
        [&](std::istream& is, Chromatogram& chromatogram) { IO::read(is, chromatogram, getBinaryData); },
        [this]() -> const std::vector<ChromatogramIdentity>& {
            scanIndex();
            mapIds(index_, idToIndex_);
            return index_;
        });
    References::resolve(*result, msd_);
    return result;
}

}  // namespace

ChromatogramListPtr ChromatogramList_mzML::create(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                                  bool indexed) {
    if (!source) throw std::invalid_argument("[ChromatogramList_mzML::create()] Bad istream.");
    if (source->stream()->fail()) throw util::malformed_data_error("[ChromatogramList_mzML::create()] Bad istream.");
    return std::make_shared<ChromatogramList_mzMLImpl>(std::move(source), msd, indexed);
}

}  // namespace msdata
}  // namespace kavro
