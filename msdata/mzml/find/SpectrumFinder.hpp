// Where the spectra of an mzML document are: the one place that decides whether spectrum
// i is there and at which offset, for SpectrumList_mzML, which only parses elements.
//
// Each source of an index is a strategy of its own: the trailing index (TrailingIndex),
// one scan of the list (FullScan), the scan kept with a saved gzip index
// (SavedScanEntries), and for a stream whose end is costly (gzip data) the scan that
// finds the spectra as they are read (GradualScan) or a self-indexed gzip file's member
// table (MemberTableEntries). The finder chooses among them and falls back from one to
// the next as SpectrumList_mzML.hpp describes.
//
// Threads: the thread that reads the list calls everything; cursor() may be called from
// another thread at the same time (it takes the index under a lock, and waits for the
// first index step), and the finder it makes belongs to the cursor's thread. Entries the
// document confirmed are shared with the cursors through atomics.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "msdata/mzml/find/FoundIndex.hpp"
#include "msdata/mzml/find/GradualScan.hpp"
#include "msdata/mzml/find/ListDocument.hpp"

namespace kavro {
namespace msdata {
namespace find {

class SpectrumFinder {
public:
    // Over doc; `indexed`: the document is an indexedmzML whose trailing index may be used.
    // Over a source whose end is costly (doc.endIsCostly) the spectra are found as they are
    // read. Nothing is read here.
    SpectrumFinder(ListDocument doc, bool indexed);
    SpectrumFinder(const SpectrumFinder&) = delete;
    SpectrumFinder& operator=(const SpectrumFinder&) = delete;

    const ListDocument& document() const { return doc_; }

    // The spectra present, as the index found them; raises for a document that ends
    // inside the list.
    std::size_t size();
    // Entry index; throws std::out_of_range "[SpectrumList_mzML::spectrumIdentity()] Index
    // out of bounds." past the end.
    const SpectrumIdentity& identity(std::size_t index);
    bool has(std::size_t index) { return index < reach(index).size(); }
    // Known at once from the scan kept with a saved gzip index, or the index built.
    std::optional<std::size_t> knownSize();
    // The position of the spectrum with that id; size() when there is none.
    std::size_t find(const std::string& id);
    IndexList findSpotID(const std::string& spotID);
    // Whether a spectrum may name a source file (always for a saved scan's entries).
    bool mayNameSourceFiles();

    // For a read of spectrum index: the entries to read it from, its entry confirmed (an
    // entry that is not gives way to a scan). The stream is told where the next spectrum
    // begins.
    const std::vector<SpectrumIdentity>& entriesToRead(std::size_t index);
    // Whether the spectra are still found as they are read (no index built yet).
    bool finding() const { return progressive_; }
    // Whether an element found at an entry's offset is that entry's (a scan found it, or
    // the document confirmed it): else a saved scan's entry, checked by the read.
    bool entriesScanned() const { return progressive_ || !index_->fromSavedScan; }
    // An entry led a read astray: the index rebuilt by a scan from the start.
    std::shared_ptr<const FoundIndex> rescan();
    // A read of spectrum index, begun while finding(), ended at readEnd (-1: unknown):
    // the scan goes on from there when the read went through the last entry found.
    void readEnded(std::size_t index, std::int64_t readEnd);

    // A finder over a sibling of the source that shares the index
    // (util::InputSource::sibling()); null while the spectra are found as they are read
    // (only this finder's stream knows how far it has come), when every answer raises, or
    // when the source has no sibling.
    std::unique_ptr<SpectrumFinder> cursor();

private:
    // The entries found so far, up to index at least while there are that many: all of
    // them unless the spectra are still found as they are read. What it returns stays
    // valid until the finder reads on.
    const std::vector<SpectrumIdentity>& reach(std::size_t index);
    // Sets the gradual scan out, once: a saved scan of this file serves whole, as for any
    // read; else the member table of a self-indexed gzip file, when it fits the document.
    void startProgress();
    // Leaves the member table: the scan starts from the start of the list. The count the
    // table gave is kept, for the scan to be held to.
    void leaveTable(bool drop);
    // Whether the entries are the member table's (set up on first need).
    bool tableServes();
    // Checks entry k of the member table; the scan takes over when it does not fit.
    void checkTableEntry(std::size_t k);
    // The index, built once at first need.
    void buildIndex() {
        std::call_once(indexOnce_, [this] { createIndex(); });
    }
    // The same, raising once the index has another count than the member table answered.
    void buildCheckedIndex() {
        buildIndex();
        raiseIfRecounted();
    }
    void createIndex();
    void findIndex();
    // The whole list scanned, or the saved scan of an earlier open (once per finder).
    void scanIndex(FoundIndex& found);
    // After the table was left: the count it gave (the spectrumList count as well) is the
    // one size() answered, and a list that finds another number of spectra could only
    // answer differently from then on, shifting or losing positions. Every answer that
    // needs the index raises instead: the file contradicts itself.
    void raiseIfRecounted() const;
    // Raises, once the index is built, when the document ends inside the list (ListCut).
    void raiseIfCut() const {
        if (index_->cut) index_->cut->raise("SpectrumList_mzML", "spectrumList", "spectra");
    }
    // Whether entry k of the index may be used: an entry of a saved scan or a trailing
    // index once the document confirmed it; any other at once. `toRead`: the spectrum is
    // read next.
    bool confirmedEntry(std::size_t k, bool toRead = false);
    // Whether every entry of the index may be used (confirmedEntry()).
    bool confirmedAll();
    // The index given up for the one a scan of the file builds (kept with the saved index
    // in its place): after an entry led astray, with every other reader's data of the
    // saved index (`distrust`, for a saved scan's entries), or for a lookup only the file
    // can answer. Returns its entries.
    const std::vector<SpectrumIdentity>& giveUpIndex(bool distrust = true);

    ListDocument doc_;
    bool indexed_;  // changed under indexLock_
    std::once_flag indexOnce_;
    // Set by the index step and replaced by a rebuild, both under indexLock_, which
    // cursor() takes to read them from another thread; the thread that reads the list
    // reads them without it.
    std::mutex indexLock_;
    std::shared_ptr<const FoundIndex> index_;
    // Indexes a rebuild replaced, kept while the finder lives: what identity() gave from
    // them stays valid.
    std::vector<std::shared_ptr<const FoundIndex>> retired_;
    bool savedScanTried_ = false;  // the scan kept with a saved gzip index was looked for
    // The count of the member table the finder left, and once the index has another one,
    // that count plus one (0: none). Set by the thread that reads the list.
    std::optional<std::size_t> tableCount_;
    std::atomic<std::size_t> recounted_{0};
    // Set until the gradual scan reaches the end of the list (or fails, when the whole
    // index is built as for any stream); cursor() reads it from another thread.
    std::atomic<bool> progressive_;
    Progress progress_;
};

}  // namespace find
}  // namespace msdata
}  // namespace kavro
