// A spectrum list that answers every question through another list: the base of lists
// that add a service on top of one (summary::ReadAheadList reads ahead), which override
// only what they serve themselves.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace msdata {

class ForwardingSpectrumList : public SpectrumList {
public:
    // Every override below passes its arguments unchanged to list_ and returns its answer; a
    // subclass overrides only the questions it answers itself, and the rest reach the wrapped
    // list.
    std::size_t size() const override { return list_->size(); }
    bool empty() const override { return list_->empty(); }
    // The reference comes from the wrapped list and refers into it, not into this wrapper.
    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return list_->spectrumIdentity(index);
    }
    bool has(std::size_t index) const override { return list_->has(index); }
    std::optional<std::size_t> knownSize() const override { return list_->knownSize(); }
    std::optional<std::size_t> declaredSize() const override { return list_->declaredSize(); }
    std::size_t find(const std::string& id) const override { return list_->find(id); }
    IndexList findNameValue(const std::string& name, const std::string& value) const override {
        return list_->findNameValue(name, value);
    }
    IndexList findSpotID(const std::string& spotID) const override { return list_->findSpotID(spotID); }
    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        return list_->spectrum(index, getBinaryData);
    }
    std::string indexedValue(std::size_t index, cv::CVID cvid) const override {
        return list_->indexedValue(index, cvid);
    }
    DataProcessingPtr dataProcessingPtr() const override { return list_->dataProcessingPtr(); }
    bool mayNameSourceFiles() const override { return list_->mayNameSourceFiles(); }
    bool writesComputedPeakSums() const override { return list_->writesComputedPeakSums(); }
    // The cursor is taken from the wrapped list, so it does not carry the service this wrapper
    // adds.
    SpectrumListPtr cursor() const override { return list_->cursor(); }
    bool worthReadingAhead() const override { return list_->worthReadingAhead(); }
    // Resolution is done by the wrapped list, whose entries are the ones this list hands out.
    void resolveReferences(const MSData& msd) override { list_->resolveReferences(msd); }
    std::optional<std::string> findReaderData(const std::string& key) const override {
        return list_->findReaderData(key);
    }
    // Reader data is stored and looked up through the wrapped list, which decides where it is
    // kept.
    void keepReaderData(const std::string& key, std::string data) const override {
        list_->keepReaderData(key, std::move(data));
    }

protected:
    // Over list, not null.
    explicit ForwardingSpectrumList(SpectrumListPtr list) : list_(std::move(list)) {}
    // The list every question goes to.
    const SpectrumListPtr& forwardedTo() const { return list_; }

private:
    // Const and set only by the constructor, so the target never changes; every method
    // dereferences it unchecked, hence the non-null rule.
    const SpectrumListPtr list_;
};

}  // namespace msdata
}  // namespace kavro
