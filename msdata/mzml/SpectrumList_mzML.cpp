#include "msdata/mzml/SpectrumList_mzML.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/Conversions.hpp"
#include "minimxml/EndTag.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/mzml/Attributes.hpp"
#include "msdata/mzml/MemberTableChecks.hpp"
#include "msdata/index/ElementIndex.hpp"
#include "msdata/index/ListCut.hpp"
#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SavedScan.hpp"
#include "msdata/index/SavedScanCheck.hpp"
#include "msdata/model/References.hpp"
#include "util/errors.hpp"
#include "util/gzip_member_table.hpp"
#include "util/input_source.hpp"
#include "util/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace msdata {

namespace {

using minimxml::SAXParser::Handler;

// Reads the count attribute of the first spectrumList start tag and stops there: for a
// list whose header read did not stop at one. The count is only a check of the trailing
// index: one absent, negative or no number at all is left unknown.
class HandlerSpectrumListCount : public Handler {
public:
    bool listSeen = false;  // the document has a spectrumList element
    std::optional<std::size_t> count;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != "spectrumList") return Status::Ok;
        listSeen = true;
        count = IO::detail::declaredCount(attributes);
        return Status::Done;
    }
};

// The first start tag from the stream's position: whether it is a spectrum element, the
// attributes a trailing index entry repeats, and whether it names a source file.
class HandlerSpectrumTag : public Handler {
public:
    bool isSpectrum = false;
    std::size_t index = static_cast<std::size_t>(-1);
    std::string id;
    std::string spotID;
    bool namesSourceFile = false;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        isSpectrum = name == "spectrum";
        if (isSpectrum) {
            IO::detail::readUnsigned(attributes, "index", index);
            getAttribute(attributes, "id", id);
            getAttribute(attributes, "spotID", spotID);
            namesSourceFile = attributes.contains("sourceFileRef");
        }
        return Status::Done;
    }
};

// Finds spectrum start tags from wherever a scan stopped before (inside the spectrum
// list, between spectra or inside one): each one met becomes the next entry, and the
// parse stops right after the start tag of entry `wanted`, or at the end of the list.
class HandlerProgress : public Handler {
public:
    bool stopped = false;    // at the start tag of entry `wanted`
    bool listEnded = false;  // at the spectrumList end tag

    HandlerProgress(std::vector<SpectrumIdentity>& entries, std::size_t wanted, bool& namesSourceFile, bool& listSeen)
        : entries_(entries), wanted_(wanted), namesSourceFile_(namesSourceFile), listSeen_(listSeen) {
        autoUnescapeCharacters = false;  // text is not looked at
        outerEndTags = true;
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;

    Status endElement(const std::string& name, stream_offset) override {
        if (name != "spectrumList") return Status::Ok;
        listEnded = true;
        return Status::Done;
    }

private:
    std::vector<SpectrumIdentity>& entries_;
    const std::size_t wanted_;
    bool& namesSourceFile_;
    bool& listSeen_;  // the spectrumList start tag was met, by this parse or an earlier one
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
    static constexpr bool textInIndexFails = false;

    static void offsetEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) {
        Handler::getAttribute(attributes, "idRef", entry.id);
        Handler::getAttribute(attributes, "spotID", entry.spotID);
    }
    static void elementEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) {
        Handler::getAttribute(attributes, "id", entry.id);
        Handler::getAttribute(attributes, "spotID", entry.spotID);
    }
};

using SpectrumIndex = IO::ElementIndex<SpectrumElement>;

Handler::Status HandlerProgress::startElement(const std::string& name, const Attributes& attributes,
                                              stream_offset position) {
    if (name == "spectrumList") listSeen_ = true;
    if (name != "spectrum") return Status::Ok;
    SpectrumIdentity& entry = SpectrumIndex::entryAt(entries_, entries_.size());
    if (attributes.contains("sourceFileRef")) namesSourceFile_ = true;
    SpectrumElement::elementEntry(attributes, entry);
    entry.sourceFilePosition = position;
    if (entries_.size() <= wanted_) return Status::Ok;
    stopped = true;
    return Status::Done;
}

// The key of the scan kept with a saved gzip index (msdata/index/SavedScan.hpp).
constexpr const char* kSavedScanKey = "mzML spectrum scan 1";
// The fewest bytes a spectrum element takes: "<spectrum/>".
constexpr std::size_t kSmallestSpectrum = 11;

// What the index step found. Never changed once made: a rebuild makes a new one, so the
// list and its cursors share it.
struct FoundIndex {
    std::vector<SpectrumIdentity> entries;
    std::map<std::string, std::size_t> idToIndex;
    std::map<std::string, IndexList> spotIDToIndexList;
    bool namesSourceFile = false;  // an entry's spectrum names a source file
    bool fromSavedScan = false;    // the entries came from a saved scan: each is confirmed where it is used
    std::shared_ptr<savedscan::CheckedEntries> checked;  // ... those the document confirmed so far
    std::optional<ListCut> cut;    // the document ends inside the spectrum list
};

class SpectrumList_mzMLImpl : public SpectrumList_mzML {
public:
    SpectrumList_mzMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed, bool scanFirst,
                          const IO::SpectrumListStart& start)
        : source_(std::move(source)), is_(source_->stream()), msd_(msd), indexed_(indexed), scanFirst_(scanFirst),
          start_(start), progressive_(scanFirst) {}

    // The spectra present, as the index found them; raises for a document that ends
    // inside the list.
    std::size_t size() const override {
        if (tableServes()) return progress_.entries.size();
        buildCheckedIndex();
        raiseIfCut();
        return index_->entries.size();
    }

    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        const std::vector<SpectrumIdentity>* entries = &reach(index);
        if (!confirmedEntry(index)) entries = &giveUpSavedScan();
        return identityAt(*entries, index, "[SpectrumList_mzML::spectrumIdentity()] Index out of bounds.");
    }

    bool has(std::size_t index) const override { return index < reach(index).size(); }

    // Known at once from the scan kept with a saved gzip index.
    std::optional<std::size_t> knownSize() const override {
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

    std::optional<std::size_t> declaredSize() const override { return start_.found ? start_.count : std::nullopt; }

    std::size_t find(const std::string& id) const override {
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
        // A saved scan answers once the spectrum it names says so; that no spectrum has the
        // id, only the file can say.
        if (index_->checked && (found == index_->entries.size() || !confirmedEntry(found))) {
            giveUpSavedScan(found < index_->entries.size());
            found = findId(index_->idToIndex, id, index_->entries.size());
        }
        // Not among the spectra before a cut: the rest of the list is not there to say.
        if (found == index_->entries.size()) raiseIfCut();
        return found;
    }

    IndexList findSpotID(const std::string& spotID) const override {
        buildCheckedIndex();
        auto it = index_->spotIDToIndexList.find(spotID);
        bool confirmed = !index_->checked || it != index_->spotIDToIndexList.end();
        if (confirmed && index_->checked)
            for (std::size_t k : it->second) confirmed = confirmed && confirmedEntry(k);
        if (!confirmed) {
            giveUpSavedScan(it != index_->spotIDToIndexList.end());
            it = index_->spotIDToIndexList.find(spotID);
        }
        if (it != index_->spotIDToIndexList.end()) return it->second;
        raiseIfCut();
        return IndexList();
    }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

    // A list over a sibling of the source that shares the index (InputSource::sibling()).
    SpectrumListPtr cursor() const override;
    std::optional<std::string> findReaderData(const std::string& key) const override {
        return source_->findReaderData(key);
    }
    void keepReaderData(const std::string& key, std::string data) const override {
        source_->keepReaderData(key, std::move(data));
    }

    // A plain file's stream skips what it does not read (a gzip one inflates it), and a
    // spectrum is mostly its arrays' decoding.
    bool worthReadingAhead() const override { return !scanFirst_; }

    // The index, built once at first need.
    void buildIndex() const {
        std::call_once(indexOnce_, [this] { createIndex(); });
    }
    // The same, raising once the index has another count than the member table answered.
    void buildCheckedIndex() const {
        buildIndex();
        raiseIfRecounted();
    }

    // Every entry was seen at its start tag, by the scan or by the confirmation of the
    // trailing index. A saved scan's word for it is not taken: the safe answer.
    bool mayNameSourceFiles() const override {
        buildCheckedIndex();
        return index_->namesSourceFile || index_->fromSavedScan;
    }

private:
    // The entries found so far, up to index at least while there are that many: all of
    // them unless the list is still finding its spectra as they are read. What it returns
    // stays valid until the list reads on.
    const std::vector<SpectrumIdentity>& reach(std::size_t index) const;
    // Sets the scan out, once: a saved scan of this file serves whole, as for any read;
    // else the member table of a self-indexed gzip file, when it fits the document.
    void startProgress() const {
        if (progress_.started) return;
        progress_.started = true;
        progress_.resume = scanStart();
        if (source_->findReaderData(kSavedScanKey))
            progress_.ended = true;
        else
            takeTable();
    }
    // The entries of the member table, each checked at its first use, when it lists as
    // many spectra as the spectrumList count declares, in members after the one the count
    // stands in, and those members lie inside the list (membertable::).
    void takeTable() const;
    // Checks entry k of the member table at its member (see checkEntry()); the scan takes
    // over from the start of the list when it does not fit.
    void checkTableEntry(std::size_t k) const;
    // Whether the member's first start tag is spectrum k's, with an id that ends with the
    // slot's number, and the member holds whole spectra only: then fills the entry.
    bool checkEntry(std::size_t k) const;
    // Leaves the member table: the scan starts from the start of the list. The count the
    // table gave is kept, for the scan to be held to.
    void leaveTable(bool drop) const {
        if (drop) source_->dropMemberTable();
        if (progress_.fromTable) tableCount_ = progress_.entries.size();
        progress_ = Progress();
        progress_.started = true;
        progress_.resume = scanStart();
    }
    // Whether the entries are the member table's (set up on first need).
    bool tableServes() const {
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
    // Finds entries on from where the scan stopped, up to entry `wanted`.
    void advance(std::size_t wanted) const;
    void createIndex() const;
    void findIndex() const;
    // After a failure over gzip data: their damage is the error to report, whatever their
    // garbage broke first (a pass to the end, once; nothing for a plain stream).
    void raiseDamagedGzip() const {
        if (scanFirst_) source_->checkContent();
    }
    // Where a scan of the spectra starts: the spectrumList start tag when the header read
    // found it (no spectrum element stands before it, the header handlers accept none),
    // else the start of the stream.
    std::int64_t scanStart() const { return start_.found && start_.position >= 0 ? start_.position : 0; }
    // After the table was left: the count it gave (the spectrumList count as well) is the
    // one size() answered, and a list that finds another number of spectra could only
    // answer differently from then on, shifting or losing positions. Every answer that
    // needs the index raises instead: the file contradicts itself.
    void raiseIfRecounted() const {
        if (!recounted_) return;
        throw util::malformed_data_error("[SpectrumList_mzML] The member table of the self-indexed gzip file and the "
                                         "spectrumList count give " + std::to_string(*tableCount_) +
                                         " spectra, while the file holds " + std::to_string(recounted_ - 1) +
                                         ": the file is damaged.");
    }
    void scanIndex(FoundIndex& found) const;
    // The entries of the scan kept with a saved gzip index, when they fit the document
    // (savedscan::decode) and it confirms their count: as many as the list declares, the
    // last one's element the last of the list (savedscan::endsTheList).
    bool takeSavedScan(const std::string& saved, std::int64_t from, FoundIndex& found) const;
    // Whether entry k of the index may be used: an entry of a saved scan once the element
    // at its offset is its spectrum (savedscan::leadsToItsElement); any other at once.
    bool confirmedEntry(std::size_t k) const;
    // The saved scan given up for the index a scan of the file builds (kept with the saved
    // index in its place): after an entry led astray, with every other reader's data of the
    // saved index (`distrust`), or for a lookup only the file can answer. Returns its entries.
    const std::vector<SpectrumIdentity>& giveUpSavedScan(bool distrust = true) const;
    // The spectrumList count attribute, when the document has one.
    std::optional<std::size_t> declaredCount() const;
    // Raises, once the index is built, when the document ends inside the list (ListCut).
    void raiseIfCut() const {
        if (index_->cut) index_->cut->raise("SpectrumList_mzML", "spectrumList", "spectra");
    }
    // The cut of a document that ends inside the list after `found` spectra begun.
    ListCut cutAfter(std::size_t found) const;
    // The trailing index, kept when it is confirmed (or no entries for a document without
    // a spectrum list); else false with no entries.
    bool readConfirmedIndex(FoundIndex& found) const;
    // True when the entries are as many as declared and each leads to the start tag of
    // the spectrum of its position, with the index's id and spotID.
    bool entriesConfirmed(FoundIndex& found, std::optional<std::size_t> declared) const;
    static void createMaps(FoundIndex& found);

    std::shared_ptr<util::InputSource> source_;  // the file; is_ is its stream
    std::shared_ptr<std::istream> is_;
    mutable IO::SpectrumReading reading_;  // kept from one spectrum read to the next
    const MSData& msd_;
    mutable bool indexed_;
    const bool scanFirst_;  // scan, and read the trailing index only when the scan fails
    // The spectrumList start tag as the header read found it: the declared count, and
    // where a scan starts. Not found: both come from the stream, read from its start.
    const IO::SpectrumListStart start_;
    mutable std::once_flag indexOnce_;
    // Set by the index step and replaced by a rebuild, both under indexLock_, which
    // cursor() takes to read them from another thread; the thread that reads the list
    // reads them without it.
    mutable std::mutex indexLock_;
    mutable std::shared_ptr<const FoundIndex> index_;
    // Indexes a rebuild replaced, kept while the list lives: what spectrumIdentity() gave
    // from them stays valid.
    mutable std::vector<std::shared_ptr<const FoundIndex>> retired_;
    mutable bool savedScanTried_ = false;  // the scan kept with a saved gzip index was looked for
    // The count of the member table the list left, and once the index has another one,
    // that count plus one (0: none). Set by the thread that reads the list.
    mutable std::optional<std::size_t> tableCount_;
    mutable std::atomic<std::size_t> recounted_{0};

    // A stream whose end is costly (gzip data) finds its spectra as they are read, so that
    // reading them in order inflates each byte once: the scan stops after the start tag of
    // the entry asked for, a read of the last entry found carries it on to where that read
    // ended, and the next scan goes on from there. Set until the scan reaches the end of
    // the list (or fails, when the whole index is built as for any stream); cursor() reads
    // it from another thread.
    mutable std::atomic<bool> progressive_;
    struct Progress {
        bool started = false;
        std::vector<SpectrumIdentity> entries;
        bool namesSourceFile = false;
        std::int64_t resume = -1;  // where the scan goes on: inside the spectrum list, past every entry's start tag
        bool ended = false;        // the scan reached the end of the list, or of the stream
        bool listSeen = false;     // the spectrumList start tag was met
        bool cut = false;          // ... and the stream ended before its end tag
        // The entries are a self-indexed gzip file's member table's, each checked at its
        // first use; the scan is not used.
        bool fromTable = false;
        std::vector<std::int64_t> slots;          // each entry's slot number
        std::vector<std::int64_t> memberEnds;     // where each entry's member ends (the next one begins)
        std::vector<char> checked;                // each entry's member was checked
        std::map<std::int64_t, std::size_t> bySlot;  // the first entry of each slot number
    };
    mutable Progress progress_;
};

const std::vector<SpectrumIdentity>& SpectrumList_mzMLImpl::reach(std::size_t index) const {
    if (progressive_) {
        try {
            startProgress();
            if (progress_.fromTable) {
                if (index < progress_.entries.size()) checkTableEntry(index);
                if (progress_.fromTable) return progress_.entries;
            }
            // A table left for a wrong entry: the whole list is scanned, to be held to its count.
            if (!tableCount_)
                while (!progress_.ended && progress_.entries.size() <= index) advance(index);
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

void SpectrumList_mzMLImpl::advance(std::size_t wanted) const {
    is_->clear();
    is_->seekg(progress_.resume);
    if (is_->fail())
        throw util::malformed_data_error("[SpectrumList_mzML::spectrum()] Error seeking to <spectrum>.",
                                         progress_.resume);
    HandlerProgress handler(progress_.entries, wanted, progress_.namesSourceFile, progress_.listSeen);
    parseUntilCut(*is_, handler);
    if (!handler.stopped) {
        progress_.ended = true;
        progress_.cut = progress_.listSeen && !handler.listEnded;
        // A scan to the end of a cut file leaves the stream failed for the next reader.
        is_->clear();
        return;
    }
    progress_.resume = is_->tellg();
}

void SpectrumList_mzMLImpl::takeTable() const {
    if (!start_.found || !start_.count || *start_.count == 0) return;
    const std::shared_ptr<const util::GzipMemberTable> table = source_->memberTable();
    if (!table) return;
    const std::vector<util::GzipMember>& members = table->members;
    // "Head" (the header, up to the spectrumList start tag), a member per spectrum named by
    // its id's number, then the rest ("junk" before the chromatograms, or "tail").
    std::size_t k = 1;
    std::vector<std::int64_t> slots;
    for (; k < members.size(); ++k) {
        const std::int64_t number = util::trailingNumber("=" + members[k].name);
        if (number < 0) break;
        slots.push_back(number);
    }
    bool fits = members.front().name == "Head" && k < members.size() &&
                (members[k].name == "junk" || members[k].name == "tail") && slots.size() == *start_.count &&
                start_.position < members[1].out;
    // The spectrum members lie inside the list: the header member ends right after the
    // list's start tag, and the member after them closes the list.
    try {
        fits = fits && membertable::headEndsAtListStart(*is_, start_.position, members[1].out) &&
               membertable::closesList(*is_, members[k].out);
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        fits = false;  // no start tag to read there
    }
    is_->clear();
    if (!fits) {
        source_->dropMemberTable();
        return;
    }
    progress_.fromTable = true;
    progress_.entries.resize(slots.size());
    progress_.checked.assign(slots.size(), 0);
    for (std::size_t e = 0; e < slots.size(); ++e) {
        progress_.entries[e].index = e;
        progress_.entries[e].sourceFilePosition = members[e + 1].out;
        progress_.memberEnds.push_back(members[e + 2].out);
        progress_.bySlot.emplace(slots[e], e);
    }
    progress_.slots = std::move(slots);
}

void SpectrumList_mzMLImpl::checkTableEntry(std::size_t k) const {
    if (progress_.checked[k]) return;
    bool fits = false;
    try {
        fits = checkEntry(k);
    } catch (const util::gzip_data_error&) {
        throw;  // the file's damage, whoever reads there
    } catch (const std::runtime_error&) {
        // Not a start tag to read: the scan decides what stands there.
    }
    if (!fits) {
        leaveTable(true);
        return;
    }
    progress_.checked[k] = 1;
}

bool SpectrumList_mzMLImpl::checkEntry(std::size_t k) const {
    SpectrumIdentity& entry = progress_.entries[k];
    const std::int64_t member = entry.sourceFilePosition;
    is_->clear();
    is_->seekg(member);
    // The member's data begin, after white space, with a spectrum start tag.
    char head[256];
    is_->read(head, sizeof head);
    const std::size_t got = static_cast<std::size_t>(is_->gcount());
    std::size_t at = 0;
    while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
    static const std::string tagStart = "<spectrum";
    if (got < at + tagStart.size() + 1 || std::string(head + at, tagStart.size()) != tagStart) return false;
    const char after = head[at + tagStart.size()];
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r') return false;
    is_->clear();
    is_->seekg(member + static_cast<std::int64_t>(at));
    HandlerSpectrumTag tag;
    minimxml::SAXParser::parse(*is_, tag);
    if (!tag.isSpectrum || tag.index != k || util::trailingNumber(tag.id) != progress_.slots[k]) return false;
    // The member holds that spectrum, whole, and nothing but spectra after it: no list or
    // root end, no comment left open, no other element.
    if (!membertable::holdsSpectra(*is_, member + static_cast<std::int64_t>(at), progress_.memberEnds[k]))
        return false;
    is_->clear();
    entry.id = tag.id;
    entry.spotID = tag.spotID;
    entry.sourceFilePosition = member + static_cast<std::int64_t>(at);
    if (tag.namesSourceFile) progress_.namesSourceFile = true;
    return true;
}

void SpectrumList_mzMLImpl::createIndex() const {
    try {
        findIndex();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        raiseDamagedGzip();
        throw;
    }
}

void SpectrumList_mzMLImpl::findIndex() const {
    // The member table serves reads by position and ids that end with their slot's number;
    // the rest of the index (every id, spotIDs) is the scan's, which keeps the member
    // starts for its seeks.
    if (progressive_ && progress_.fromTable) leaveTable(false);
    if (progressive_ && progress_.started && !progress_.ended) {
        try {
            advance(static_cast<std::size_t>(-1));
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
        is_->clear();
        if (cut)
            found->cut = cutAfter(found->entries.size());
        else
            source_->keepReaderData(kSavedScanKey,
                                    savedscan::encode(found->entries, found->namesSourceFile, scanStart()));
    } else if (indexed_ && scanFirst_) {
        try {
            scanIndex(*found);
        } catch (const std::runtime_error&) {
            // A spectrum the scan cannot pass need not hide the others the index lists.
            const std::exception_ptr scanFailure = std::current_exception();
            if (!readConfirmedIndex(*found)) std::rethrow_exception(scanFailure);
        }
    } else if (!indexed_ || !readConfirmedIndex(*found)) {
        scanIndex(*found);
    }
    createMaps(*found);
    if (tableCount_ && found->entries.size() != *tableCount_) recounted_ = found->entries.size() + 1;
    std::lock_guard<std::mutex> lock(indexLock_);
    if (index_) retired_.push_back(std::move(index_));
    index_ = std::move(found);
    progressive_ = false;
}

bool SpectrumList_mzMLImpl::readConfirmedIndex(FoundIndex& found) const {
    found = FoundIndex();
    std::optional<std::size_t> count = start_.count;
    if (!start_.found) {
        // An earlier parse that ran to the end of the stream leaves it failed.
        is_->clear();
        is_->seekg(0);
        HandlerSpectrumListCount declared;
        // A file cut short before its spectrum list holds none.
        parseUntilCut(*is_, declared);
        // No spectrum list: no spectra, and no scan to find none.
        if (!declared.listSeen) return true;
        count = declared.count;
    }
    try {
        SpectrumIndex::read(*is_, found.entries, count.value_or(1));
        if (entriesConfirmed(found, count)) return true;
    } catch (const std::runtime_error&) {
        // An index that cannot be read is as wrong as one that leads astray.
    } catch (const std::bad_cast&) {
        // ... and so is an offset that is no number.
    }
    found = FoundIndex();
    return false;
}

void SpectrumList_mzMLImpl::scanIndex(FoundIndex& found) const {
    found = FoundIndex();
    // From the spectrumList start tag when the header read found it: no spectrum element
    // stands before it, the header handlers accept none (nor a stray end tag).
    const std::int64_t from = scanStart();
    // Once per list: the scan of an earlier open of the same file, kept with its saved
    // gzip index. A rescan (an entry led astray) scans.
    if (!savedScanTried_) {
        savedScanTried_ = true;
        const std::optional<std::string> saved = source_->findReaderData(kSavedScanKey);
        if (saved && takeSavedScan(*saved, from, found)) return;
        found = FoundIndex();
    }
    const SpectrumIndex::ScanResult scan = SpectrumIndex::scan(*is_, found.entries, SpectrumElement(), from);
    found.namesSourceFile = scan.namesSourceFile;
    // A scan to the end of a cut file leaves the stream failed for the next reader.
    is_->clear();
    if (scan.listStarted && !scan.listEnded) {
        found.cut = cutAfter(found.entries.size());
        return;  // nothing kept: a later open finds the cut again
    }
    source_->keepReaderData(kSavedScanKey, savedscan::encode(found.entries, found.namesSourceFile, from));
}

std::optional<std::size_t> SpectrumList_mzMLImpl::declaredCount() const {
    if (start_.found) return start_.count;
    is_->clear();
    is_->seekg(0);
    HandlerSpectrumListCount declared;
    parseUntilCut(*is_, declared);
    is_->clear();
    return declared.count;
}

bool SpectrumList_mzMLImpl::takeSavedScan(const std::string& saved, std::int64_t from, FoundIndex& found) const {
    is_->clear();
    is_->seekg(0, std::ios_base::end);
    const std::int64_t end = is_->fail() ? -1 : static_cast<std::int64_t>(is_->tellg());
    try {
        // Another count than the list declares is refused before anything is decoded.
        const std::optional<std::size_t> declared = declaredCount();
        const std::optional<std::uint64_t> count = savedscan::countOf(saved);
        if (end < 0 || !count || (declared && *declared != *count) ||
            !savedscan::decode(saved, from, found.entries, found.namesSourceFile, end, kSmallestSpectrum) ||
            !savedscan::endsTheList(*is_, found.entries, from, SpectrumElement()))
            return false;
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        return false;  // no element to read where the last entry leads
    }
    is_->clear();
    found.fromSavedScan = true;
    found.checked = std::make_shared<savedscan::CheckedEntries>(found.entries.size());
    return true;
}

bool SpectrumList_mzMLImpl::confirmedEntry(std::size_t k) const {
    if (progressive_ || !index_ || !index_->checked || k >= index_->entries.size() || (*index_->checked)[k])
        return true;
    bool fits = false;
    try {
        fits = savedscan::leadsToItsElement(*is_, index_->entries, k, SpectrumElement());
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        // No start tag to read there: not the entry's spectrum.
    }
    is_->clear();
    if (fits) index_->checked->mark(k);
    return fits;
}

const std::vector<SpectrumIdentity>& SpectrumList_mzMLImpl::giveUpSavedScan(bool distrust) const {
    {
        std::lock_guard<std::mutex> lock(indexLock_);
        indexed_ = false;
    }
    // A saved index that held a wrong scan: nothing else it holds is taken either.
    if (distrust) source_->distrustReaderData();
    // savedScanTried_ is set: the index step scans.
    createIndex();
    raiseIfRecounted();
    return index_->entries;
}

ListCut SpectrumList_mzMLImpl::cutAfter(std::size_t found) const {
    ListCut cut;
    cut.found = found;
    cut.declared = declaredCount();
    is_->clear();
    is_->seekg(0, std::ios_base::end);
    cut.end = is_->fail() ? -1 : static_cast<std::int64_t>(is_->tellg());
    is_->clear();
    return cut;
}

bool SpectrumList_mzMLImpl::entriesConfirmed(FoundIndex& found, std::optional<std::size_t> declared) const {
    std::vector<SpectrumIdentity>& entries = found.entries;
    if (!declared || *declared != entries.size()) return false;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].sourceFilePosition < 0) return false;
        HandlerSpectrumTag tag;
        try {
            seekTo(*is_, entries[k].sourceFilePosition, "");
            minimxml::SAXParser::parse(*is_, tag);
        } catch (const std::exception&) {
            return false;
        }
        if (!tag.isSpectrum || tag.index != k || tag.id != entries[k].id || tag.spotID != entries[k].spotID)
            return false;
        if (tag.namesSourceFile) found.namesSourceFile = true;
    }
    return true;
}

void SpectrumList_mzMLImpl::createMaps(FoundIndex& found) {
    mapIds(found.entries, found.idToIndex);
    for (std::size_t k = 0; k < found.entries.size(); ++k)
        if (!found.entries[k].spotID.empty()) found.spotIDToIndexList[found.entries[k].spotID].push_back(k);
}

SpectrumPtr SpectrumList_mzMLImpl::spectrum(std::size_t index, bool getBinaryData) const {
    const std::vector<SpectrumIdentity>* reached = &reach(index);
    // An entry of a saved scan is first confirmed at its start tag (index, id, spotID).
    if (!confirmedEntry(index)) reached = &giveUpSavedScan();
    const std::vector<SpectrumIdentity>& entries = *reached;
    const bool finding = progressive_;
    const int version = IO::schemaVersion(msd_);
    // Every entry was confirmed or scanned: the element at its offset is its spectrum.
    // Entries of a saved scan are checked against the spectrum's index, and rescanned.
    const std::shared_ptr<const FoundIndex> current = finding ? nullptr : index_;
    std::shared_ptr<const FoundIndex> rebuilt;
    std::int64_t readEnd = -1;
    const std::vector<SpectrumIdentity>* known = &entries;  // the rebuilt index after a rescan
    SpectrumPtr result;
    try {
        result = SpectrumIndex::readElement<Spectrum>(
            *is_, entries, index, finding || !current->fromSavedScan,
            [&](std::istream& is, Spectrum& spectrum) {
                // A read without the arrays stops at the first one; the last spectrum, the one
                // a file cut short loses the rest of, must still be whole for it, as for a read
                // with them. While the spectra are still being found, the last one found may
                // be that one.
                if (IO::read(is, spectrum, reading_, getBinaryData, version, &msd_) && index + 1 >= known->size())
                    minimxml::skipPastEndTag(is, "spectrum");
                readEnd = is ? static_cast<std::int64_t>(is.tellg()) : -1;
            },
            [&]() -> const std::vector<SpectrumIdentity>& {
                {
                    std::lock_guard<std::mutex> lock(indexLock_);
                    indexed_ = false;
                }
                // A scan from the start, with what the progress found dropped; while the
                // spectra were being found no index was built yet, and the first build
                // goes through indexOnce_, which cursor() waits on from other threads.
                progress_ = Progress();
                bool first = false;
                std::call_once(indexOnce_, [&] {
                    first = true;
                    createIndex();
                });
                if (!first) createIndex();
                raiseIfRecounted();
                rebuilt = index_;
                known = &rebuilt->entries;
                return rebuilt->entries;
            });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        raiseDamagedGzip();
        throw;
    }
    // The read went through the last entry found: the scan goes on from where it ended.
    if (finding && progressive_ && !progress_.fromTable && index + 1 == progress_.entries.size() &&
        readEnd > progress_.resume)
        progress_.resume = readEnd;
    References::resolve(*result, msd_);
    return result;
}

SpectrumListPtr SpectrumList_mzMLImpl::cursor() const {
    // Only this list's stream knows how far the spectra have been found.
    if (progressive_) return nullptr;
    buildIndex();
    if (recounted_) return nullptr;  // every read of this list raises
    std::shared_ptr<util::InputSource> sibling = source_->sibling();
    if (!sibling) return nullptr;
    auto list = std::make_shared<SpectrumList_mzMLImpl>(std::move(sibling), msd_, false, scanFirst_, start_);
    {
        std::lock_guard<std::mutex> lock(indexLock_);
        list->index_ = index_;
        list->indexed_ = indexed_;
    }
    std::call_once(list->indexOnce_, [] {});
    list->savedScanTried_ = true;
    list->dp = dp;
    return list;
}

std::shared_ptr<SpectrumList_mzMLImpl> makeList(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                                bool indexed, bool scanFirst, const IO::SpectrumListStart& start) {
    if (!source) throw std::invalid_argument("[SpectrumList_mzML::create()] Bad istream.");
    if (source->stream()->fail()) throw util::malformed_data_error("[SpectrumList_mzML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzMLImpl>(std::move(source), msd, indexed, scanFirst, start);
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
