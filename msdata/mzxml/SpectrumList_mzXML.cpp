#include "msdata/mzxml/SpectrumList_mzXML.hpp"

#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <typeinfo>
#include <vector>

#include "minimxml/MarkupText.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SourceSpectrumList.hpp"
#include "msdata/index/TrailingOffset.hpp"
#include "msdata/model/NativeId.hpp"
#include "msdata/model/References.hpp"
#include "msdata/mzxml/Handlers.hpp"

namespace kavro {
namespace msdata {

using namespace minimxml;
using cv::CVID;

namespace {

const int kLevelUnknown = INT_MIN;  // msLevelCache entry of a spectrum not read yet

using minimxml::SAXParser::Handler;
using mzxml::HandlerScan;
using mzxml::HandlerScanTag;
using mzxml::PeakDecoders;
using mzxml::ScanElement;
using mzxml::ScanIndex;

// Where the scans begin: found at open (or by the scan that finds them as they are read),
// then never changed, so the list and its cursors share it.
struct ScanOffsets {
    std::vector<SpectrumIdentity> entries;
    std::map<std::string, std::size_t> idToIndex;
};

// Finds <scan> start tags, nested ones included, from wherever the scan stopped before (the
// start of the document, right after a scan's start tag, or after a scan read whole), as
// one parse of the whole document does: each one met becomes the next entry, and the
// parse stops right after the start tag of entry `wanted`, or at the end of the run (or
// of the root). `open` holds the names of the elements open where it begins, outermost
// first, and is kept up to date: an end tag that closes none of them raises as the
// parser raises it within one parse.
class HandlerProgress : public Handler {
public:
    bool stopped = false;  // at the start tag of entry `wanted`

    HandlerProgress(std::vector<SpectrumIdentity>& entries, std::vector<std::string>& open, std::size_t wanted,
                    const ScanElement& traits)
        : entries_(entries), open_(open), wanted_(wanted), traits_(traits) {
        autoUnescapeCharacters = false;  // text is not looked at
        outerEndTags = true;
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        open_.push_back(name);
        if (name != "scan") return Status::Ok;
        SpectrumIdentity& entry = ScanIndex::entryAt(entries_, entries_.size());
        traits_.elementEntry(attributes, entry);
        entry.sourceFilePosition = position;
        if (entries_.size() <= wanted_) return Status::Ok;
        stopped = true;
        return Status::Done;
    }

    Status endElement(const std::string& name, stream_offset position) override {
        if (open_.empty() || open_.back() != name)
            throw util::malformed_data_error(
                "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: " + minimxml::shownText(name), position);
        open_.pop_back();
        return name == "msRun" || open_.empty() ? Status::Done : Status::Ok;
    }

private:
    std::vector<SpectrumIdentity>& entries_;
    std::vector<std::string>& open_;
    const std::size_t wanted_;
    const ScanElement traits_;
};

class SpectrumList_mzXMLImpl : public SourceSpectrumList<SpectrumList_mzXML, SpectrumList_mzXMLImpl, ScanOffsets> {
public:
    static constexpr const char* kIdentityOutOfBounds = "[SpectrumList_mzXML::spectrumIdentity()] Index out of bounds.";

    SpectrumList_mzXMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed);
    SpectrumList_mzXMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd,
                           std::shared_ptr<const ScanOffsets> index)
        : SourceSpectrumList(std::move(source), msd, std::move(index), kIdentityOutOfBounds),
          msLevelCache_(index_->entries.size(), kLevelUnknown) {}
    // The list of createScanned(): nothing is read here.
    SpectrumList_mzXMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd,
                           std::optional<std::size_t> declared)
        : SourceSpectrumList(std::move(source), msd, kIdentityOutOfBounds), scanAsRead_(true), progressive_(true),
          declared_(declared) {}

    // A cursor's precursor searches keep their own memo. Two lists reading alternate runs of
    // scans would each read the other's for their levels: not worth reading ahead (the
    // default).
    SpectrumListPtr cursor() const override {
        // Only this list's stream knows how far the scans have been found.
        if (progressive_) return nullptr;
        return SourceSpectrumList::cursor();
    }

    std::size_t size() const override { return reach(kAll).size(); }

    bool has(std::size_t index) const override { return index < reach(index).size(); }

    // None while the scans are still being found.
    std::optional<std::size_t> knownSize() const override {
        if (progressive_) return std::nullopt;
        return size();
    }

    std::optional<std::size_t> declaredSize() const override { return declared_; }

    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return identityAt(reach(index), index, "[SpectrumList_mzXML::spectrumIdentity()] Index out of bounds.");
    }

    std::size_t find(const std::string& id) const override {
        reach(kAll);
        return findId(index_->idToIndex, id, size());
    }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        return read(index, getBinaryData, true);
    }

private:
    static constexpr std::size_t kAll = static_cast<std::size_t>(-1);

    // The entries found so far, up to index at least while there are that many: all of
    // them unless the list is still finding its scans as they are read. What it returns
    // stays valid until the list reads on.
    const std::vector<SpectrumIdentity>& reach(std::size_t index) const;
    // Finds entries on from where the scan stopped, up to entry `wanted`; a failure leaves
    // the scan where it stood, and raises the gzip data's damage when they are damaged.
    void advance(std::size_t wanted) const;
    // After a failure over gzip data: their damage is the error to report, whatever their
    // garbage broke first (a pass to the end, once).
    void raiseDamagedGzip() const {
        if (scanAsRead_) source_->checkContent();
    }
    bool readIndex(std::vector<SpectrumIdentity>& index);
    // True when a <scan> start tag with this number stands at offset.
    bool leadsToScan(std::int64_t offset, const std::string& scanNumber) const;
    void createIndex(std::vector<SpectrumIdentity>& index);
    // Reads spectrum index; the precursor search runs only when search is set.
    SpectrumPtr read(std::size_t index, bool getBinaryData, bool search) const;
    int msLevel(std::size_t index) const;
    // The id of the nearest spectrum before position i whose level is level; empty when
    // none.
    std::string precursorSearch(int level, std::size_t i) const;

    // index_ is set once all scans are found: at construction, or by the scan that finds
    // them as they are read when it ends (before progressive_ is cleared, for cursor() in
    // another thread).
    mutable std::vector<int> msLevelCache_;  // grows with the entries found

    // A gzip source: the scans are found as they are read, so that reading them in order
    // inflates each byte once. The scan stops right after the start tag of the entry asked
    // for; a read of the last entry found, whole and with no other scan inside, carries it
    // on to where that read ended. Set until the scan reaches the end of the run.
    const bool scanAsRead_ = false;
    mutable std::atomic<bool> progressive_{false};
    struct Progress {
        std::vector<SpectrumIdentity> entries;
        std::int64_t resume = 0;        // where the scan goes on
        std::vector<std::string> open;  // the elements open there, outermost first
        bool ended = false;             // the scan reached the end of the run, or of the stream
    };
    mutable Progress progress_;
    const std::optional<std::size_t> declared_;  // the count msRun declares, for a list that scans as it reads

    // Result of the latest search for each level: the nearest position of that level
    // below `from` (npos when none). A later search from a higher position only needs
    // to look at the spectra from `from` on, so reading a file in order costs one pass.
    struct SearchMemo {
        std::size_t from;
        std::size_t found;
    };
    mutable std::map<int, SearchMemo> searchMemo_;

    PeakDecoders decoders_;
    mutable std::vector<double> scratch_;  // decoded peak values, reused between reads
};

SpectrumList_mzXMLImpl::SpectrumList_mzXMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                               bool indexed)
    : SourceSpectrumList(std::move(source), msd, kIdentityOutOfBounds) {
    auto found = std::make_shared<ScanOffsets>();
    if (!(indexed && readIndex(found->entries))) createIndex(found->entries);
    msLevelCache_.assign(found->entries.size(), kLevelUnknown);
    mapIds(found->entries, found->idToIndex);
    index_ = std::move(found);
}

bool SpectrumList_mzXMLImpl::readIndex(std::vector<SpectrumIdentity>& entries) {
    std::int64_t indexOffset = 0;
    switch (IO::seekToTrailingOffset(*is_, "indexOffset", "[SpectrumList_mzXML::HandlerIndexOffset] Unexpected element name: ",
                                     indexOffset)) {
    case IO::TrailingOffset::Found:
        break;
    case IO::TrailingOffset::TailSeekFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error seeking to end.");
    case IO::TrailingOffset::TailReadFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] istream not ios::binary?");
    case IO::TrailingOffset::TagMissing:
        return false;
    case IO::TrailingOffset::TagSeekFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error seeking to <indexOffset>.");
    case IO::TrailingOffset::Zero:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error parsing <indexOffset>.");
    case IO::TrailingOffset::OffsetSeekFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error seeking to <index>.");
    }

    std::vector<std::string> scanNumbers;
    try {
        ScanIndex::readAt(*is_, entries, ScanElement(nativeIdFormat(msd_), &scanNumbers));
    } catch (const std::runtime_error& e) {
        // An offset that does not lead to the index is as wrong as an entry that does
        // not lead to its scan.
        throw index_not_found(std::string("[SpectrumList_mzXML::readIndex()] <index> cannot be read: ") + e.what());
    } catch (const std::bad_cast&) {
        throw index_not_found("[SpectrumList_mzXML::readIndex()] <index> holds an offset that is no number.");
    }
    if (entries.empty()) throw index_not_found("[SpectrumList_mzXML::readIndex()] <index> is empty.");
    scanNumbers.resize(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (!leadsToScan(entries[k].sourceFilePosition, scanNumbers[k]))
            throw index_not_found("[SpectrumList_mzXML::readIndex()] Entry " + std::to_string(k) +
                                  " of <index> does not lead to its <scan>.");
    return true;
}

bool SpectrumList_mzXMLImpl::leadsToScan(std::int64_t offset, const std::string& scanNumber) const {
    if (offset < 0) return false;
    HandlerScanTag tag;
    try {
        seekTo(*is_, offset, "");
        SAXParser::parse(*is_, tag);
    } catch (const std::exception&) {
        return false;
    }
    return tag.isScan && tag.scanNumber == scanNumber;
}

void SpectrumList_mzXMLImpl::createIndex(std::vector<SpectrumIdentity>& entries) {
    entries.clear();
    // A file cut short: the scans begun before the cut are its scans (the one the cut
    // falls into raises on its own read).
    ScanIndex::scan(*is_, entries, ScanElement(nativeIdFormat(msd_)));
    // A scan to the end of a cut file leaves the stream failed for the reads that follow.
    is_->clear();
}

const std::vector<SpectrumIdentity>& SpectrumList_mzXMLImpl::reach(std::size_t index) const {
    if (progressive_) {
        while (!progress_.ended && progress_.entries.size() <= index) advance(index);
        if (!progress_.ended) return progress_.entries;
        auto found = std::make_shared<ScanOffsets>();
        found->entries = std::move(progress_.entries);
        mapIds(found->entries, found->idToIndex);
        msLevelCache_.resize(found->entries.size(), kLevelUnknown);
        progress_ = Progress();
        index_ = std::move(found);
        progressive_ = false;
    }
    return index_->entries;
}

void SpectrumList_mzXMLImpl::advance(std::size_t wanted) const {
    const std::size_t before = progress_.entries.size();
    try {
        seekTo(*is_, progress_.resume, "[SpectrumList_mzXML::spectrum()] Error seeking to <scan>.");
        std::vector<std::string> open = progress_.open;
        HandlerProgress handler(progress_.entries, open, wanted, ScanElement(nativeIdFormat(msd_)));
        const bool cut = parseUntilCut(*is_, handler);
        if (handler.stopped && !cut) {
            const std::int64_t at = is_->tellg();
            // A scan start tag that is also its end ("<scan .../>") holds nothing.
            char tail[2] = {0, 0};
            if (at >= 2 && is_->seekg(at - 2).read(tail, 2) && tail[0] == '/') open.pop_back();
            seekTo(*is_, at, "[SpectrumList_mzXML::spectrum()] Error seeking to <scan>.");
            progress_.open = std::move(open);
            progress_.resume = at;
            return;
        }
        progress_.ended = true;
        // A scan to the end of a cut file leaves the stream failed for the reads that follow.
        is_->clear();
    } catch (const std::bad_alloc&) {
        progress_.entries.resize(before);
        throw;
    } catch (const std::exception&) {
        progress_.entries.resize(before);
        raiseDamagedGzip();
        throw;
    }
}

SpectrumPtr SpectrumList_mzXMLImpl::read(std::size_t index, bool getBinaryData, bool search) const {
    const std::vector<SpectrumIdentity>& entries = reach(index);
    if (index >= entries.size()) throw std::out_of_range("[SpectrumList_mzXML::spectrum()] Index out of bounds.");
    const std::int64_t position = entries[index].sourceFilePosition;

    SpectrumPtr result = makeOrRaise<Spectrum>("[SpectrumList_mzXML::spectrum()] Out of memory.");
    Spectrum& spectrum = *result;
    spectrum.index = index;
    seekTo(*is_, position, "[SpectrumList_mzXML::spectrum()] Error seeking to <scan>.");

    if (msd_.fileDescription.fileContent.hasCVParam(cv::MS_centroid_spectrum))
        spectrum.set(cv::MS_centroid_spectrum);

    const CVID format = nativeIdFormat(msd_);
    HandlerScan handler(msd_, spectrum, getBinaryData, format, decoders_, scratch_);
    bool cut = false;
    try {
        cut = parseUntilCut(*is_, handler);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        raiseDamagedGzip();
        throw;
    }
    // The parse ran out of stream before the scan's end tag (or the next scan): a file cut
    // short inside it, whose missing rest must not pass for a scan without it.
    if (cut) {
        raiseDamagedGzip();
        throw util::malformed_data_error("[SpectrumList_mzXML::spectrum()] The file ends inside scan " +
                                             std::to_string(index) + ": it is cut short.",
                                         position);
    }
    // The read went through the last entry found and held no other scan: the scan for
    // start tags goes on from where it ended.
    if (progressive_ && index + 1 == progress_.entries.size() && handler.endedAlone() && !progress_.open.empty() &&
        progress_.open.back() == "scan") {
        const std::int64_t readEnd = is_->tellg();
        if (readEnd > progress_.resume) {
            progress_.resume = readEnd;
            progress_.open.pop_back();
        }
    }

    const CVParam levelParam = spectrum.cvParam(cv::MS_ms_level);
    const int level = levelParam.empty() ? 0 : levelParam.valueAs<int>();
    if (msLevelCache_.size() <= index) msLevelCache_.resize(index + 1, kLevelUnknown);
    msLevelCache_[index] = level;

    // Only a format without scan numbers leaves the id to the search: in any other an empty
    // id is a precursor whose scan the file does not name.
    if (search && level > 1 && !spectrum.precursors.empty() && spectrum.precursors.front().spectrumID.empty() &&
        scanNumberToNativeId(format, "1").empty())
        spectrum.precursors.front().spectrumID = precursorSearch(level - 1, index);

    References::resolve(spectrum, msd_);
    return result;
}

int SpectrumList_mzXMLImpl::msLevel(std::size_t index) const {
    if (index >= msLevelCache_.size() || msLevelCache_[index] == kLevelUnknown) read(index, false, false);
    return msLevelCache_[index];
}

std::string SpectrumList_mzXMLImpl::precursorSearch(int level, std::size_t i) const {
    const std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t stop = 0;  // positions below stop are covered by the memo
    std::size_t found = npos;
    std::map<int, SearchMemo>::iterator memo = searchMemo_.find(level);
    const bool useMemo = memo != searchMemo_.end() && memo->second.from <= i;
    if (useMemo) stop = memo->second.from;
    // Iterative: each earlier spectrum is read for its level alone, without a search of
    // its own, so the depth does not grow with the number of spectra.
    for (std::size_t j = i; j > stop; --j) {
        if (msLevel(j - 1) == level) {
            found = j - 1;
            break;
        }
    }
    if (found == npos && useMemo) found = memo->second.found;
    if (useMemo)
        memo->second = SearchMemo{i, found};
    else if (memo == searchMemo_.end())
        searchMemo_.emplace(level, SearchMemo{i, found});
    // Every position below i was found before i was.
    return found == npos ? std::string() : reach(i)[found].id;
}

}  // namespace

SpectrumListPtr SpectrumList_mzXML::create(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                           bool indexed) {
    if (!source) throw std::invalid_argument("[SpectrumList_mzXML::create()] Bad istream.");
    if (!*source->stream()) throw util::malformed_data_error("[SpectrumList_mzXML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzXMLImpl>(std::move(source), msd, indexed);
}

SpectrumListPtr SpectrumList_mzXML::createScanned(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                                  std::optional<std::size_t> declared) {
    if (!source) throw std::invalid_argument("[SpectrumList_mzXML::create()] Bad istream.");
    if (!*source->stream()) throw util::malformed_data_error("[SpectrumList_mzXML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzXMLImpl>(std::move(source), msd, declared);
}

}  // namespace msdata
}  // namespace kavro
