#include "msdata/mgf/SpectrumList_MGF.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SourceSpectrumList.hpp"
#include "msdata/mgf/Parser_MGF.hpp"
#include "msdata/model/References.hpp"

namespace kavro {
namespace msdata {

namespace {

// Where the blocks begin, and their SCANS values: found at open, then never changed, so
// the list and its cursors share them.
struct BlockIndex {
    std::vector<SpectrumIdentity> entries;
    std::vector<std::uint64_t> lineNumbers;  // line number of each block's BEGIN IONS line, for messages
    // The SCANS values back to back, and where each block's value ends in scansText
    // (it starts where the previous one ends); blocks past the end of scansEnd have
    // none, so a file without SCANS costs nothing.
    std::string scansText;
    std::vector<std::size_t> scansEnd;
};

class SpectrumList_MGFImpl : public SourceSpectrumList<SpectrumList_MGF, SpectrumList_MGFImpl, BlockIndex> {
public:
    static constexpr const char* kIdentityOutOfBounds = "[SpectrumList_MGF::spectrumIdentity()] Index out of bounds.";

    SpectrumList_MGFImpl(std::shared_ptr<util::InputSource> source, const MSData& msd)
        : SourceSpectrumList(std::move(source), msd, kIdentityOutOfBounds) {
        auto index = std::make_shared<BlockIndex>();
        createIndex(*index);
        index_ = std::move(index);
    }

    SpectrumList_MGFImpl(std::shared_ptr<util::InputSource> source, const MSData& msd,
                         std::shared_ptr<const BlockIndex> index)
        : SourceSpectrumList(std::move(source), msd, std::move(index), kIdentityOutOfBounds) {}

    // Ids are "index=" + position in canonical decimal, so the position is read back
    // from the id instead of being kept in a map.
    std::size_t find(const std::string& id) const override {
        const std::size_t prefix = 6;  // "index="
        if (id.size() <= prefix || id.compare(0, prefix, "index=") != 0) return size();
        if (id.size() > prefix + 1 && id[prefix] == '0') return size();
        std::size_t position = 0;
        const char* first = id.data() + prefix;
        const char* last = id.data() + id.size();
        std::from_chars_result r = std::from_chars(first, last, position);
        if (r.ec != std::errc() || r.ptr != last || position >= size()) return size();
        return position;
    }

    // The SCANS value noted while indexing; empty for a block without one.
    std::string indexedValue(std::size_t index, cv::CVID cvid) const override {
        const std::vector<std::size_t>& ends = index_->scansEnd;
        if (cvid != cv::MS_peak_list_scans || index >= ends.size()) return std::string();
        const std::size_t start = index == 0 ? 0 : ends[index - 1];
        return index_->scansText.substr(start, ends[index] - start);
    }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        const SpectrumIdentity& identity =
            identityAt(index_->entries, index, "[SpectrumList_MGF::spectrum] Index out of bounds");
        auto result = std::make_shared<Spectrum>();
        result->index = identity.index;
        result->id = identity.id;
        result->sourceFilePosition = identity.sourceFilePosition;

        seekTo(*is_, identity.sourceFilePosition, "[SpectrumList_MGF::spectrum] Error seeking to BEGIN IONS tag");

        parser_.parseBlock(*is_, *result, blockLengthHint(index), index_->lineNumbers[index], getBinaryData);
        References::resolve(*result, msd_);
        return result;
    }

private:
    void createIndex(BlockIndex& index);

    // Bytes from the block's start to the next block's start; 0 for the last block.
    std::size_t blockLengthHint(std::size_t index) const {
        const std::vector<SpectrumIdentity>& entries = index_->entries;
        if (index + 1 >= entries.size()) return 0;
        std::int64_t d = entries[index + 1].sourceFilePosition - entries[index].sourceFilePosition;
        return d > 0 ? static_cast<std::size_t>(d) : 0;
    }

    mutable Parser_MGF parser_;  // keeps its block buffer between calls
};

void SpectrumList_MGFImpl::createIndex(BlockIndex& index) {
    std::vector<SpectrumIdentity>& entries = index.entries;
    std::string& scansText = index.scansText;
    std::vector<std::size_t>& scansEnd = index.scansEnd;
    Parser_MGF::indexBlocks(
        *is_,
        [&](std::int64_t offset, std::uint64_t lineNumber) {
            index.lineNumbers.push_back(lineNumber);
            SpectrumIdentity identity;
            identity.index = entries.size();
            identity.id = "index=" + std::to_string(identity.index);
            identity.sourceFilePosition = offset;
            entries.push_back(std::move(identity));
        },
        [&](const std::string& scans) {
            const std::size_t block = entries.size() - 1;
            if (scansEnd.size() > block) {
                // A second SCANS line in the block replaces the first.
                scansEnd.pop_back();
                scansText.resize(scansEnd.empty() ? 0 : scansEnd.back());
            }
            scansEnd.resize(block, scansText.size());
            scansText += scans;
            scansEnd.push_back(scansText.size());
        });
    index.lineNumbers.shrink_to_fit();
    scansText.shrink_to_fit();
    scansEnd.shrink_to_fit();
}

}  // namespace

SpectrumListPtr SpectrumList_MGF::create(std::shared_ptr<util::InputSource> source, const MSData& msd) {
    return std::make_shared<SpectrumList_MGFImpl>(std::move(source), msd);
}

}  // namespace msdata
}  // namespace kavro
