#include "msdata/mzml/find/SpectrumFinder.hpp"

#include <exception>
#include <new>
#include <stdexcept>

#include "msdata/index/SavedScan.hpp"
#include "msdata/mzml/find/FullScan.hpp"
#include "msdata/mzml/find/MemberTableEntries.hpp"
#include "msdata/mzml/find/SavedScanEntries.hpp"
#include "msdata/mzml/find/TrailingIndex.hpp"
#include "util/errors.hpp"
#include "util/gzip/gzip_member_table.hpp"

namespace kavro {
namespace msdata {
namespace find {

SpectrumFinder::SpectrumFinder(ListDocument doc, bool indexed)
    : doc_(std::move(doc)), indexed_(indexed), progressive_(doc_.endIsCostly) {}

std::size_t SpectrumFinder::size() {
    if (tableServes()) return progress_.entries.size();
    buildCheckedIndex();
    raiseIfCut();
    return index_->entries.size();
}

const SpectrumIdentity& SpectrumFinder::identity(std::size_t index) {
    const std::vector<SpectrumIdentity>* entries = &reach(index);
    if (!confirmedEntry(index)) entries = &giveUpIndex();
    return identityAt(*entries, index, "[SpectrumList_mzML::spectrumIdentity()] Index out of bounds.");
}

std::optional<std::size_t> SpectrumFinder::knownSize() {
    if (progressive_) {
        try {
            startProgress();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;  // the reads meet it again
        }
        if (progress_.fromTable) return progress_.entries.size();
        if (!progress_.ended) return std::nullopt;
    }
    if (recounted_) return std::nullopt;  // size() raises
    buildIndex();
    if (index_->cut) return std::nullopt;  // size() raises
    return size();
}

std::size_t SpectrumFinder::find(const std::string& id) {
    if (tableServes()) {
        // The number the id ends with names the entry's slot: checked there, by its id.
        auto slot = progress_.bySlot.find(util::trailingNumber(id));
        if (slot != progress_.bySlot.end()) {
            const std::size_t k = slot->second;
            const std::vector<SpectrumIdentity>& entries = reach(k);
            if (progress_.fromTable && k < entries.size() && entries[k].id == id) return k;
        }
    }
    buildCheckedIndex();
    std::size_t found = findId(index_->idToIndex, id, index_->entries.size());
    // A trailing index answers once the spectrum it names says so; that no spectrum has
    // the id, once every entry does.
    if (index_->fromTrailingIndex && !(found == index_->entries.size() ? confirmedAll() : confirmedEntry(found))) {
        giveUpIndex(false);
        found = findId(index_->idToIndex, id, index_->entries.size());
    }
    // A saved scan answers once the spectrum it names says so; that no spectrum has the
    // id, only the file can say.
    if (index_->fromSavedScan && (found == index_->entries.size() || !confirmedEntry(found))) {
        giveUpIndex(found < index_->entries.size());
        found = findId(index_->idToIndex, id, index_->entries.size());
    }
    // Not among the spectra before a cut: the rest of the list is not there to say.
    if (found == index_->entries.size()) raiseIfCut();
    return found;
}

IndexList SpectrumFinder::findSpotID(const std::string& spotID) {
    buildCheckedIndex();
    if (index_->fromTrailingIndex && !confirmedAll()) giveUpIndex(false);
    auto it = index_->spotIDToIndexList.find(spotID);
    bool confirmed = !index_->fromSavedScan || it != index_->spotIDToIndexList.end();
    if (confirmed && index_->fromSavedScan)
        for (std::size_t k : it->second) confirmed = confirmed && confirmedEntry(k);
    if (!confirmed) {
        giveUpIndex(it != index_->spotIDToIndexList.end());
        it = index_->spotIDToIndexList.find(spotID);
    }
    if (it != index_->spotIDToIndexList.end()) return it->second;
    raiseIfCut();
    return IndexList();
}

// Every entry was seen at its start tag, by the scan or by the confirmation of the
// trailing index. A saved scan's word for it is not taken: the safe answer.
bool SpectrumFinder::mayNameSourceFiles() {
    buildCheckedIndex();
    if (index_->fromTrailingIndex) {
        if (confirmedAll()) return *index_->confirmedNamesSourceFile;
        giveUpIndex(false);
    }
    return index_->namesSourceFile || index_->fromSavedScan;
}

const std::vector<SpectrumIdentity>& SpectrumFinder::entriesToRead(std::size_t index) {
    const std::vector<SpectrumIdentity>* reached = &reach(index);
    // The next spectrum's start bounds what the stream reads ahead for this one: another
    // thread's cursor may read that one.
    doc_.source->expectReadsUpTo(index + 1 < reached->size() ? (*reached)[index + 1].sourceFilePosition : -1);
    // An entry of a saved scan or trailing index is first confirmed at its start tag
    // (index, id, spotID).
    if (!confirmedEntry(index, true)) reached = &giveUpIndex();
    return *reached;
}

std::shared_ptr<const FoundIndex> SpectrumFinder::rescan() {
    {
        std::lock_guard<std::mutex> lock(indexLock_);
        indexed_ = false;
    }
    // A scan from the start, with what the progress found dropped; while the spectra were
    // being found no index was built yet, and the first build goes through indexOnce_,
    // which cursor() waits on from other threads.
    progress_ = Progress();
    bool first = false;
    std::call_once(indexOnce_, [&] {
        first = true;
        createIndex();
    });
    if (!first) createIndex();
    raiseIfRecounted();
    return index_;
}

void SpectrumFinder::readEnded(std::size_t index, std::int64_t readEnd) {
    if (progressive_ && !progress_.fromTable && index + 1 == progress_.entries.size() && readEnd > progress_.resume)
        progress_.resume = readEnd;
}

std::unique_ptr<SpectrumFinder> SpectrumFinder::cursor() {
    // Only this finder's stream knows how far the spectra have been found.
    if (progressive_) return nullptr;
    buildIndex();
    if (recounted_) return nullptr;  // every read of this list raises
    std::shared_ptr<util::InputSource> sibling = doc_.source->sibling();
    if (!sibling) return nullptr;
    ListDocument doc = doc_;
    doc.is = sibling->stream();
    doc.source = std::move(sibling);
    auto finder = std::make_unique<SpectrumFinder>(std::move(doc), false);
    {
        std::lock_guard<std::mutex> lock(indexLock_);
        finder->index_ = index_;
        finder->indexed_ = indexed_;
    }
    std::call_once(finder->indexOnce_, [] {});
    finder->savedScanTried_ = true;
    return finder;
}

const std::vector<SpectrumIdentity>& SpectrumFinder::reach(std::size_t index) {
    if (progressive_) {
        try {
            startProgress();
            if (progress_.fromTable) {
                if (index < progress_.entries.size()) checkTableEntry(index);
                if (progress_.fromTable) return progress_.entries;
            }
            // A table left for a wrong entry: the whole list is scanned, to be held to its count.
            if (!tableCount_)
                while (!progress_.ended && progress_.entries.size() <= index) gradualscan::advance(doc_, progress_, index);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // The whole index as for any stream: a scan from the start, the trailing index
            // when that fails, and the scan's error when both do.
            if (progress_.fromTable) leaveTable(true);
            progress_.ended = true;
            progress_.entries.clear();
        }
        if (!progress_.ended && !tableCount_) return progress_.entries;
    }
    buildCheckedIndex();
    if (index >= index_->entries.size()) raiseIfCut();
    return index_->entries;
}

void SpectrumFinder::startProgress() {
    if (progress_.started) return;
    progress_.started = true;
    progress_.resume = doc_.scanStart();
    if (doc_.source->findReaderData(kSavedScanKey))
        progress_.ended = true;
    else
        membertableentries::take(doc_, progress_);
}

void SpectrumFinder::leaveTable(bool drop) {
    if (drop) doc_.source->dropMemberTable();
    if (progress_.fromTable) tableCount_ = progress_.entries.size();
    progress_ = Progress();
    progress_.started = true;
    progress_.resume = doc_.scanStart();
}

bool SpectrumFinder::tableServes() {
    if (!progressive_) return false;
    try {
        startProgress();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;  // the reads meet it again
    }
    return progress_.fromTable;
}

void SpectrumFinder::checkTableEntry(std::size_t k) {
    if (!membertableentries::check(doc_, progress_, k)) leaveTable(true);
}

void SpectrumFinder::createIndex() {
    try {
        findIndex();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        doc_.raiseDamagedGzip();
        throw;
    }
}

void SpectrumFinder::findIndex() {
    // The member table serves reads by position and ids that end with their slot's number;
    // the rest of the index (every id, spotIDs) is the scan's, which keeps the member
    // starts for its seeks.
    if (progressive_ && progress_.fromTable) leaveTable(false);
    if (progressive_ && progress_.started && !progress_.ended) {
        try {
            gradualscan::advance(doc_, progress_, static_cast<std::size_t>(-1));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            progress_.ended = true;
            progress_.entries.clear();
        }
    }
    auto found = std::make_shared<FoundIndex>();
    if (progressive_ && progress_.ended && !progress_.entries.empty()) {
        // The scan went through the list while the spectra were read.
        found->entries = std::move(progress_.entries);
        found->namesSourceFile = progress_.namesSourceFile;
        const bool cut = progress_.cut;
        progress_ = Progress();
        doc_.is->clear();
        if (cut)
            found->cut = doc_.cutAfter(found->entries.size());
        else
            doc_.source->keepReaderData(kSavedScanKey,
                                        savedscan::encode(found->entries, found->namesSourceFile, doc_.scanStart()));
    } else if (indexed_ && doc_.endIsCostly) {
        try {
            scanIndex(*found);
        } catch (const std::runtime_error&) {
            // A spectrum the scan cannot pass need not hide the others the index lists.
            const std::exception_ptr scanFailure = std::current_exception();
            if (!trailingindex::read(doc_, *found)) std::rethrow_exception(scanFailure);
        }
    } else if (!indexed_ || !trailingindex::read(doc_, *found)) {
        scanIndex(*found);
    }
    createMaps(*found);
    if (tableCount_ && found->entries.size() != *tableCount_) recounted_ = found->entries.size() + 1;
    std::lock_guard<std::mutex> lock(indexLock_);
    if (index_) retired_.push_back(std::move(index_));
    index_ = std::move(found);
    progressive_ = false;
}

void SpectrumFinder::scanIndex(FoundIndex& found) {
    found = FoundIndex();
    // Once per finder: the scan of an earlier open of the same file, kept with its saved
    // gzip index. A rescan (an entry led astray) scans.
    if (!savedScanTried_) {
        savedScanTried_ = true;
        const std::optional<std::string> saved = doc_.source->findReaderData(kSavedScanKey);
        if (saved && savedscanentries::take(doc_, *saved, found)) return;
    }
    fullscan::scan(doc_, found);
}

void SpectrumFinder::raiseIfRecounted() const {
    if (!recounted_) return;
    throw util::malformed_data_error("[SpectrumList_mzML] The member table of the self-indexed gzip file and the "
                                     "spectrumList count give " + std::to_string(*tableCount_) +
                                     " spectra, while the file holds " + std::to_string(recounted_ - 1) +
                                     ": the file is damaged.");
}

bool SpectrumFinder::confirmedEntry(std::size_t k, bool toRead) {
    if (progressive_ || !index_ || !index_->checked || k >= index_->entries.size() || (*index_->checked)[k])
        return true;
    if (index_->fromTrailingIndex) return trailingindex::confirm(doc_, *index_, k, toRead);
    return savedscanentries::confirm(doc_, *index_, k);
}

bool SpectrumFinder::confirmedAll() {
    for (std::size_t k = 0; k < index_->entries.size(); ++k)
        if (!confirmedEntry(k)) return false;
    return true;
}

const std::vector<SpectrumIdentity>& SpectrumFinder::giveUpIndex(bool distrust) {
    {
        std::lock_guard<std::mutex> lock(indexLock_);
        indexed_ = false;
    }
    // A saved index that held a wrong scan: nothing else it holds is taken either.
    if (distrust && index_->fromSavedScan) doc_.source->distrustReaderData();
    // savedScanTried_ is set: the index step scans.
    createIndex();
    raiseIfRecounted();
    return index_->entries;
}

}  // namespace find
}  // namespace msdata
}  // namespace kavro
