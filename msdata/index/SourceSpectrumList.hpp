// The base of a reader's list whose index, once found, never changes (the BTDX, mzXML
// and MGF lists; a gzip mzXML's is found as its scans are read): it holds the source, the document and the index, answers
// by the index, and gives cursors over a sibling of the source that share the index.
// The spectra of these formats never name a source file of their own.
//
// Parent: the public list class (derived from SpectrumListBase); List: the derived class,
// constructible as List(sibling, msd, index) for a cursor; Index: a type with `entries`,
// the std::vector<SpectrumIdentity> in list order.
#pragma once
#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "msdata/index/ListIndex.hpp"
#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

template <class Parent, class List, class Index>
class SourceSpectrumList : public Parent {
public:
    std::size_t size() const override { return index_->entries.size(); }
    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return identityAt(index_->entries, index, identityOutOfBounds_);
    }
    bool mayNameSourceFiles() const override { return false; }

    // A list over a sibling of the source (InputSource::sibling()) that shares the index.
    SpectrumListPtr cursor() const override { return cursorOver<List>(*source_, msd_, index_, this->dp); }
    std::optional<std::string> findReaderData(const std::string& key) const override {
        return source_->findReaderData(key);
    }
    void keepReaderData(const std::string& key, std::string data) const override {
        source_->keepReaderData(key, std::move(data));
    }

protected:
    // Over source (not null), its index set later (setIndex()) by the derived list's
    // constructor. identityOutOfBounds: the message of spectrumIdentity() past the end,
    // "[SpectrumList_MGF::spectrumIdentity()] Index out of bounds.".
    SourceSpectrumList(std::shared_ptr<util::InputSource> source, const MSData& msd, const char* identityOutOfBounds)
        : source_(std::move(source)), is_(source_->stream()), msd_(msd), identityOutOfBounds_(identityOutOfBounds) {}
    // The same over an index already found (a cursor's).
    SourceSpectrumList(std::shared_ptr<util::InputSource> source, const MSData& msd,
                       std::shared_ptr<const Index> index, const char* identityOutOfBounds)
        : source_(std::move(source)), is_(source_->stream()), msd_(msd), index_(std::move(index)),
          identityOutOfBounds_(identityOutOfBounds) {}

    void setIndex(std::shared_ptr<const Index> index) { index_ = std::move(index); }

    std::shared_ptr<util::InputSource> source_;  // the file; is_ is its stream
    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    // Set by the derived list's constructor, or later, once, by a list that finds its
    // entries as they are read (a const read that reaches the end).
    mutable std::shared_ptr<const Index> index_;

private:
    const char* identityOutOfBounds_;
};

}  // namespace msdata
}  // namespace kavro
