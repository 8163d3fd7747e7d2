#include "msdata/mzml/find/ChromatogramFinder.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SavedScan.hpp"
#include "util/errors.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace msdata {
namespace find {

namespace {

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

}  // namespace

std::size_t ChromatogramFinder::size() {
    buildIndex();
    return index_.size();
}

const ChromatogramIdentity& ChromatogramFinder::identity(std::size_t index) {
    buildIndex();
    if (!confirmedEntry(index)) giveUpSavedScan();
    return identityAt(index_, index, "[ChromatogramList_mzML::chromatogramIdentity()] Index out of bounds.");
}

std::size_t ChromatogramFinder::find(const std::string& id) {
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

const std::vector<ChromatogramIdentity>& ChromatogramFinder::entriesToRead(std::size_t index) {
    buildIndex();
    // An entry of a saved scan is first confirmed at its start tag (index and id).
    if (!confirmedEntry(index)) giveUpSavedScan();
    return index_;
}

const std::vector<ChromatogramIdentity>& ChromatogramFinder::rescan() {
    scanIndex();
    mapIds(index_, idToIndex_);
    return index_;
}

void ChromatogramFinder::createIndex(bool indexed) {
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

void ChromatogramFinder::readIndex() {
    index_.clear();
    ChromatogramIndex::read(*is_, index_, 0);
}

void ChromatogramFinder::scanIndex() {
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

bool ChromatogramFinder::takeSavedScan(const std::string& saved) {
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

bool ChromatogramFinder::confirmedEntry(std::size_t k) {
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

}  // namespace find
}  // namespace msdata
}  // namespace kavro
