#include "msdata/mzml/ChromatogramList_mzML.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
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
#include "msdata/index/SavedScanCheck.hpp"
#include "msdata/model/References.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"
#include "util/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace msdata {

namespace {

using minimxml::SAXParser::Handler;

// The key of the scan kept with a saved gzip index (msdata/index/SavedScan.hpp).
constexpr const char* kSavedScanKey = "mzML chromatogram scan 1";
// The fewest bytes a chromatogram element takes: "<chromatogram/>".
constexpr std::size_t kSmallestChromatogram = 15;

// Whether the document ends with its run, right after its spectrum list: "</spectrumList>",
// "</run>", "</mzML>" and blanks only, at the end of the stream (`end` bytes). So a
// document without an index has no chromatogram list: what a saved scan that found none
// must meet.
bool runEndsWithoutChromatograms(std::istream& is, std::int64_t end) {
    static const char* const kTail[] = {"</mzML>", "</run>", "</spectrumList>"};
    const std::int64_t from = std::max<std::int64_t>(0, end - 4096);
    is.clear();
    is.seekg(from);
    std::string text(static_cast<std::size_t>(end - from), '\0');
    is.read(&text[0], static_cast<std::streamsize>(text.size()));
    if (is.gcount() != static_cast<std::streamsize>(text.size())) return false;
    std::size_t at = text.size();
    for (const char* tag : kTail) {
        while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\r' || text[at - 1] == '\n'))
            --at;
        const std::size_t n = std::strlen(tag);
        if (at < n || text.compare(at - n, n, tag) != 0) return false;
        at -= n;
    }
    return true;
}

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
        if (!confirmedEntry(index)) giveUpSavedScan();
        return identityAt(index_, index, "[ChromatogramList_mzML::chromatogramIdentity()] Index out of bounds.");
    }

    std::size_t find(const std::string& id) const override {
        buildIndex();
        std::size_t found = findId(idToIndex_, id, size());
        // A saved scan answers once the chromatogram it names says so; that none has the
        // id, only the file can say.
        if (checked_ && (found == index_.size() || !confirmedEntry(found))) {
            giveUpSavedScan(found < index_.size());
            found = findId(idToIndex_, id, size());
        }
        return found;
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
    // The entries of the scan kept with a saved gzip index into index_, when they fit the
    // document (savedscan::decode) and the list ends after the last one's element (none:
    // the document ends without a chromatogram list).
    bool takeSavedScan(const std::string& saved) const;
    // Whether entry k may be used: an entry of a saved scan once the element at its offset
    // is its chromatogram; any other at once.
    bool confirmedEntry(std::size_t k) const;
    // The saved scan given up for the index a scan of the file builds: after an entry led
    // astray, with every other reader's data of the saved index (`distrust`), or for a
    // lookup only the file can answer.
    void giveUpSavedScan(bool distrust = true) const {
        if (distrust) source_->distrustReaderData();
        scanIndex();
        mapIds(index_, idToIndex_);
    }

    std::shared_ptr<util::InputSource> source_;  // the file; is_ is its stream
    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    const bool indexed_;
    mutable std::once_flag indexOnce_;
    mutable std::vector<ChromatogramIdentity> index_;
    mutable bool scanned_ = false;  // index_ was built by a scan of the stream
    mutable bool savedScanTried_ = false;  // the scan kept with a saved gzip index was looked for
    mutable std::unique_ptr<savedscan::CheckedEntries> checked_;  // a saved scan's entries the document confirmed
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
    checked_.reset();
    // Once per list: the scan of an earlier open of the same file, kept with its saved
    // gzip index; its entries are confirmed where they are used (not scanned_). A rescan
    // scans.
    if (!savedScanTried_) {
        savedScanTried_ = true;
        const std::optional<std::string> saved = source_->findReaderData(kSavedScanKey);
        if (saved && takeSavedScan(*saved)) {
            scanned_ = false;
            return;
        }
        index_.clear();
    }
    ChromatogramIndex::scan(*is_, index_);
    scanned_ = true;
    source_->keepReaderData(kSavedScanKey, savedscan::encode(index_, false, 0));
}

bool ChromatogramList_mzMLImpl::takeSavedScan(const std::string& saved) const {
    is_->clear();
    is_->seekg(0, std::ios_base::end);
    const std::int64_t end = is_->fail() ? -1 : static_cast<std::int64_t>(is_->tellg());
    bool unused = false;
    if (end < 0 || !savedscan::decode(saved, 0, index_, unused, end, kSmallestChromatogram)) return false;
    bool fits = false;
    try {
        fits = index_.empty() ? runEndsWithoutChromatograms(*is_, end)
                              : savedscan::endsTheList(*is_, index_, 0, ChromatogramElement());
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        // No element to read where the last entry leads.
    }
    is_->clear();
    if (fits) checked_ = std::make_unique<savedscan::CheckedEntries>(index_.size());
    return fits;
}

bool ChromatogramList_mzMLImpl::confirmedEntry(std::size_t k) const {
    if (!checked_ || k >= index_.size() || (*checked_)[k]) return true;
    bool fits = false;
    try {
        fits = savedscan::leadsToItsElement(*is_, index_, k, ChromatogramElement());
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        // No start tag to read there: not the entry's chromatogram.
    }
    is_->clear();
    if (fits) checked_->mark(k);
    return fits;
}

ChromatogramPtr ChromatogramList_mzMLImpl::chromatogram(std::size_t index, bool getBinaryData) const {
    buildIndex();
    // An entry of a saved scan is first confirmed at its start tag (index and id).
    if (!confirmedEntry(index)) giveUpSavedScan();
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
