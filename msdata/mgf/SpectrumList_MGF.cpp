#include "msdata/mgf/SpectrumList_MGF.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "msdata/index/ListIndex.hpp"
#include "msdata/mgf/Parser_MGF.hpp"
#include "msdata/model/References.hpp"

namespace kavro {
namespace msdata {

namespace {

class SpectrumList_MGFImpl : public SpectrumList_MGF {
public:
    SpectrumList_MGFImpl(std::shared_ptr<std::istream> is, const MSData& msd) : is_(std::move(is)), msd_(msd) {
        createIndex();
    }

    // Spectra of this format never name a source file of their own.
    bool mayNameSourceFiles() const override { return false; }

    std::size_t size() const override { return index_.size(); }

    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return identityAt(index_, index, "[SpectrumList_MGF::spectrumIdentity()] Index out of bounds.");
    }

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
        if (cvid != cv::MS_peak_list_scans || index >= scansEnd_.size()) return std::string();
        const std::size_t start = index == 0 ? 0 : scansEnd_[index - 1];
        return scansText_.substr(start, scansEnd_[index] - start);
    }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        const SpectrumIdentity& identity = identityAt(index_, index, "[SpectrumList_MGF::spectrum] Index out of bounds");
        auto result = std::make_shared<Spectrum>();
        result->index = identity.index;
        result->id = identity.id;
        result->sourceFilePosition = identity.sourceFilePosition;

        seekTo(*is_, identity.sourceFilePosition, "[SpectrumList_MGF::spectrum] Error seeking to BEGIN IONS tag");

        parser_.parseBlock(*is_, *result, blockLengthHint(index), getBinaryData);
        References::resolve(*result, msd_);
        return result;
    }

private:
    void createIndex();

    // Bytes from the block's start to the next block's start; 0 for the last block.
    std::size_t blockLengthHint(std::size_t index) const {
        if (index + 1 >= index_.size()) return 0;
        std::int64_t d = index_[index + 1].sourceFilePosition - index_[index].sourceFilePosition;
        return d > 0 ? static_cast<std::size_t>(d) : 0;
    }

    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    std::vector<SpectrumIdentity> index_;
    // The SCANS values back to back, and where each block's value ends in scansText_
    // (it starts where the previous one ends); blocks past the end of scansEnd_ have
    // none, so a file without SCANS costs nothing.
    std::string scansText_;
    std::vector<std::size_t> scansEnd_;
    mutable Parser_MGF parser_;  // keeps its block buffer between calls
};

void SpectrumList_MGFImpl::createIndex() {
    Parser_MGF::indexBlocks(
        *is_,
        [this](std::int64_t offset) {
            SpectrumIdentity identity;
            identity.index = index_.size();
            identity.id = "index=" + std::to_string(identity.index);
            identity.sourceFilePosition = offset;
            index_.push_back(std::move(identity));
        },
        [this](const std::string& scans) {
            const std::size_t block = index_.size() - 1;
            if (scansEnd_.size() > block) {
                // A second SCANS line in the block replaces the first.
                scansEnd_.pop_back();
                scansText_.resize(scansEnd_.empty() ? 0 : scansEnd_.back());
            }
            scansEnd_.resize(block, scansText_.size());
            scansText_ += scans;
            scansEnd_.push_back(scansText_.size());
        });
    scansText_.shrink_to_fit();
    scansEnd_.shrink_to_fit();
}

}  // namespace

SpectrumListPtr SpectrumList_MGF::create(std::shared_ptr<std::istream> is, const MSData& msd) {
    return std::make_shared<SpectrumList_MGFImpl>(std::move(is), msd);
}

}  // namespace msdata
}  // namespace kavro
