#include "msdata/mzxml/SpectrumList_mzXML.hpp"

#include <climits>
#include <map>
#include <typeinfo>
#include <vector>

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

using mzxml::HandlerScan;
using mzxml::HandlerScanTag;
using mzxml::PeakDecoders;
using mzxml::ScanElement;
using mzxml::ScanIndex;

// Where the scans begin: found at open, then never changed, so the list and its cursors
// share it.
struct ScanOffsets {
    std::vector<SpectrumIdentity> entries;
    std::map<std::string, std::size_t> idToIndex;
};

class SpectrumList_mzXMLImpl : public SourceSpectrumList<SpectrumList_mzXML, SpectrumList_mzXMLImpl, ScanOffsets> {
public:
    static constexpr const char* kIdentityOutOfBounds = "[SpectrumList_mzXML::spectrumIdentity()] Index out of bounds.";

    SpectrumList_mzXMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed);
    SpectrumList_mzXMLImpl(std::shared_ptr<util::InputSource> source, const MSData& msd,
                           std::shared_ptr<const ScanOffsets> index)
        : SourceSpectrumList(std::move(source), msd, std::move(index), kIdentityOutOfBounds),
          msLevelCache_(index_->entries.size(), kLevelUnknown) {}

    // A cursor's precursor searches keep their own memo. Two lists reading alternate runs of
    // scans would each read the other's for their levels: not worth reading ahead (the
    // default).

    std::size_t find(const std::string& id) const override { return findId(index_->idToIndex, id, size()); }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        return read(index, getBinaryData, true);
    }

private:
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

    mutable std::vector<int> msLevelCache_;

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

SpectrumPtr SpectrumList_mzXMLImpl::read(std::size_t index, bool getBinaryData, bool search) const {
    if (index >= size()) throw std::out_of_range("[SpectrumList_mzXML::spectrum()] Index out of bounds.");

    SpectrumPtr result = makeOrRaise<Spectrum>("[SpectrumList_mzXML::spectrum()] Out of memory.");
    Spectrum& spectrum = *result;
    spectrum.index = index;
    seekTo(*is_, index_->entries[index].sourceFilePosition, "[SpectrumList_mzXML::spectrum()] Error seeking to <scan>.");

    if (msd_.fileDescription.fileContent.hasCVParam(cv::MS_centroid_spectrum))
        spectrum.set(cv::MS_centroid_spectrum);

    const CVID format = nativeIdFormat(msd_);
    HandlerScan handler(msd_, spectrum, getBinaryData, format, decoders_, scratch_);
    // The parse ran out of stream before the scan's end tag (or the next scan): a file cut
    // short inside it, whose missing rest must not pass for a scan without it.
    if (parseUntilCut(*is_, handler))
        throw util::malformed_data_error("[SpectrumList_mzXML::spectrum()] The file ends inside scan " +
                                             std::to_string(index) + ": it is cut short.",
                                         index_->entries[index].sourceFilePosition);

    const CVParam levelParam = spectrum.cvParam(cv::MS_ms_level);
    const int level = levelParam.empty() ? 0 : levelParam.valueAs<int>();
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
    if (msLevelCache_[index] == kLevelUnknown) read(index, false, false);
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
    return found == npos ? std::string() : index_->entries[found].id;
}

}  // namespace

SpectrumListPtr SpectrumList_mzXML::create(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                           bool indexed) {
    if (!source) throw std::invalid_argument("[SpectrumList_mzXML::create()] Bad istream.");
    if (!*source->stream()) throw util::malformed_data_error("[SpectrumList_mzXML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzXMLImpl>(std::move(source), msd, indexed);
}

}  // namespace msdata
}  // namespace kavro
