#include "msdata/SpectrumList_mzML.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/IO_mzML.hpp"
#include "msdata/IO_mzML_IndexListOffset.hpp"
#include "msdata/IO_mzML_Seek.hpp"
#include "msdata/References.hpp"

namespace kavro {
namespace msdata {

namespace {

using minimxml::SAXParser::Handler;

// Counts up to this many entries are made without asking the stream's size.
const std::size_t kEntriesWithoutSizeCheck = 1 << 16;
// The fewest bytes a spectrum element can take: <spectrum/>.
const std::int64_t kSmallestSpectrum = 11;

// Reads the count attribute of spectrumList and stops there.
class HandlerSpectrumListCount : public Handler {
public:
    std::size_t count = 0;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != "spectrumList") return Status::Ok;
        unsigned value = 0;
        getAttribute(attributes, "count", value);
        count = value;
        return Status::Done;
    }
};

// Fills one entry from an offset element of the trailing index.
class HandlerOffset : public Handler {
public:
    SpectrumIdentity* spectrumIdentity = nullptr;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != "offset")
            throw std::runtime_error("[SpectrumList_mzML::HandlerOffset] Unexpected element name: " + name);
        if (!spectrumIdentity) throw std::runtime_error("[SpectrumList_mzML::HandlerOffset] Null spectrumIdentity.");
        getAttribute(attributes, "idRef", spectrumIdentity->id);
        getAttribute(attributes, "spotID", spectrumIdentity->spotID);
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        if (!spectrumIdentity) throw std::runtime_error("[SpectrumList_mzML::HandlerOffset] Null spectrumIdentity.");
        spectrumIdentity->sourceFilePosition = data::toInt64Strict(text);
        return Status::Ok;
    }
};

// The spectrum index of the trailing index: the k-th offset element fills entry k.
class HandlerIndex : public Handler {
public:
    explicit HandlerIndex(std::vector<SpectrumIdentity>& index) : index_(index) {}

    Status startElement(const std::string& name, const Attributes&, stream_offset) override {
        if (name == "index") return Status::Ok;
        if (name != "offset")
            throw std::runtime_error("[SpectrumList_mzML::HandlerIndex] Unexpected element name: " + name);
        if (counter_ >= index_.size()) index_.emplace_back();
        SpectrumIdentity& entry = index_[counter_];
        entry.index = counter_++;
        handlerOffset_.spectrumIdentity = &entry;
        return Status(Status::Delegate, &handlerOffset_);
    }

private:
    std::vector<SpectrumIdentity>& index_;
    std::size_t counter_ = 0;
    HandlerOffset handlerOffset_;
};

// The indexList element: the spectrum index is read, every other index skipped whole.
class HandlerIndexList : public Handler {
public:
    bool indexListSeen = false;   // the parse met the indexList element
    bool spectrumIndexSeen = false;

    explicit HandlerIndexList(std::vector<SpectrumIdentity>& index) : handlerIndex_(index) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name == "indexList") {
            indexListSeen = true;
            return Status::Ok;
        }
        if (name == "index") {
            if (attributes.value("name") == "spectrum") {
                spectrumIndexSeen = true;
                return Status(Status::Delegate, &handlerIndex_);
            }
            return Status(Status::Delegate, &skip_);
        }
        throw std::runtime_error("[SpectrumList_mzML::HandlerIndex] Unexpected element name: " + name);
    }

private:
    HandlerIndex handlerIndex_;
    Handler skip_;
};

// Builds the index by scanning the spectrum list.
class HandlerIndexCreator : public Handler {
public:
    explicit HandlerIndexCreator(std::vector<SpectrumIdentity>& index) : index_(index) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name != "spectrum") return Status::Ok;
        if (counter_ >= index_.size()) index_.emplace_back();
        SpectrumIdentity& entry = index_[counter_];
        getAttribute(attributes, "id", entry.id);
        getAttribute(attributes, "spotID", entry.spotID);
        entry.index = counter_++;
        entry.sourceFilePosition = position;
        return Status::Ok;
    }

    Status endElement(const std::string& name, stream_offset) override {
        return name == "spectrumList" ? Status::Done : Status::Ok;
    }

private:
    std::vector<SpectrumIdentity>& index_;
    std::size_t counter_ = 0;
};

class SpectrumList_mzMLImpl : public SpectrumList_mzML {
public:
    SpectrumList_mzMLImpl(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed)
        : is_(std::move(is)), msd_(msd), indexed_(indexed) {}

    std::size_t size() const override {
        std::call_once(countOnce_, [this] { readSpectrumCount(); });
        return spectrumCount_;
    }

    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        std::call_once(indexOnce_, [this] { createIndex(); });
        if (index >= index_.size())
            throw std::runtime_error("[SpectrumList_mzML::spectrumIdentity()] Index out of bounds.");
        return index_[index];
    }

    std::size_t find(const std::string& id) const override {
        std::call_once(indexOnce_, [this] { createIndex(); });
        auto it = idToIndex_.find(id);
        return it == idToIndex_.end() ? size() : it->second;
    }

    IndexList findSpotID(const std::string& spotID) const override {
        std::call_once(indexOnce_, [this] { createIndex(); });
        auto it = spotIDToIndexList_.find(spotID);
        return it == spotIDToIndexList_.end() ? IndexList() : it->second;
    }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

private:
    void readSpectrumCount() const;
    void createIndex() const;
    void readIndex() const;
    void scanIndex() const;
    void createMaps() const;
    // The index emptied and filled with default entries for the declared count, as far
    // as the stream's size could hold spectra.
    void resetIndex() const;

    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    mutable bool indexed_;
    mutable std::once_flag countOnce_;
    mutable std::once_flag indexOnce_;
    mutable std::size_t spectrumCount_ = 0;
    mutable std::vector<SpectrumIdentity> index_;
    mutable std::map<std::string, std::size_t> idToIndex_;
    mutable std::map<std::string, IndexList> spotIDToIndexList_;
};

void SpectrumList_mzMLImpl::readSpectrumCount() const {
    // An earlier parse that ran to the end of the stream leaves it failed.
    is_->clear();
    is_->seekg(0);
    HandlerSpectrumListCount handler;
    minimxml::SAXParser::parse(*is_, handler);
    spectrumCount_ = handler.count;
}

void SpectrumList_mzMLImpl::resetIndex() const {
    std::size_t entries = spectrumCount_;
    if (entries > kEntriesWithoutSizeCheck) {
        is_->clear();
        is_->seekg(0, std::ios_base::end);
        const std::int64_t streamSize = static_cast<std::int64_t>(is_->tellg());
        const std::size_t fit = streamSize > 0 ? static_cast<std::size_t>(streamSize / kSmallestSpectrum) : 0;
        entries = std::min(entries, fit);
    }
    index_.clear();
    index_.shrink_to_fit();
    index_.resize(entries);
}

void SpectrumList_mzMLImpl::createIndex() const {
    std::call_once(countOnce_, [this] { readSpectrumCount(); });
    resetIndex();
    bool scan = !indexed_;
    if (indexed_) {
        try {
            readIndex();
        } catch (const std::runtime_error&) {
            scan = true;
        }
    }
    if (scan) {
        // What a failed index read left in the entries must not outlive the scan.
        resetIndex();
        scanIndex();
    }
    createMaps();
}

void SpectrumList_mzMLImpl::readIndex() const {
    is_->clear();
    IO::seekToIndexList(*is_, "SpectrumList_mzML", "HandlerIndexOffset");
    HandlerIndexList handler(index_);
    minimxml::SAXParser::parse(*is_, handler);
    // An offset beyond the end of the stream reads nothing; a stored index without
    // spectrum offsets while the document has spectra is no index either.
    if (!handler.indexListSeen)
        throw std::runtime_error("[SpectrumList_mzML::readIndex()] No indexList at <indexListOffset>.");
    if (!handler.spectrumIndexSeen && spectrumCount_ > 0)
        throw std::runtime_error("[SpectrumList_mzML::readIndex()] No spectrum index.");
}

void SpectrumList_mzMLImpl::scanIndex() const {
    is_->clear();
    is_->seekg(0);
    HandlerIndexCreator handler(index_);
    minimxml::SAXParser::parse(*is_, handler);
}

void SpectrumList_mzMLImpl::createMaps() const {
    idToIndex_.clear();
    spotIDToIndexList_.clear();
    for (std::size_t k = 0; k < index_.size(); ++k) {
        const SpectrumIdentity& entry = index_[k];
        idToIndex_[entry.id] = k;
        if (!entry.spotID.empty()) spotIDToIndexList_[entry.spotID].push_back(k);
    }
}

SpectrumPtr SpectrumList_mzMLImpl::spectrum(std::size_t index, bool getBinaryData) const {
    std::call_once(indexOnce_, [this] { createIndex(); });
    if (index >= index_.size()) throw std::runtime_error("[SpectrumList_mzML::spectrum()] Index out of bounds.");

    SpectrumPtr result(new (std::nothrow) Spectrum);
    if (!result) throw std::runtime_error("[SpectrumList_mzML::spectrum()] Out of memory.");
    const int version = IO::schemaVersion(msd_);

    try {
        IO::seekTo(*is_, index_[index].sourceFilePosition);
        if (is_->fail()) throw std::runtime_error("[SpectrumList_mzML::spectrum()] Error seeking to <spectrum>.");
        IO::read(*is_, *result, getBinaryData, version, &msd_);
        // No spectrum element at the offset leaves the position unset.
        if (result->sourceFilePosition < 0 || result->index != index)
            throw std::runtime_error("[SpectrumList_mzML::spectrum()] Index entry points to the wrong spectrum.");
    } catch (const std::runtime_error&) {
        // The entry was right when the element read carries its index: the error lies in
        // the spectrum itself and a rescan would only find the same element again.
        if (result->sourceFilePosition >= 0 && result->index == index) throw;

        indexed_ = false;
        createIndex();
        if (index >= index_.size() || index_[index].sourceFilePosition < 0)
            throw std::runtime_error("[SpectrumList_mzML::spectrum()] Index out of bounds.");
        result.reset(new (std::nothrow) Spectrum);
        if (!result) throw std::runtime_error("[SpectrumList_mzML::spectrum()] Out of memory.");
        IO::seekTo(*is_, index_[index].sourceFilePosition);
        IO::read(*is_, *result, getBinaryData, version, &msd_);
    }

    References::resolve(*result, msd_);
    return result;
}

}  // namespace

SpectrumListPtr SpectrumList_mzML::create(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed) {
    if (!is || is->fail()) throw std::runtime_error("[SpectrumList_mzML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzMLImpl>(std::move(is), msd, indexed);
}

}  // namespace msdata
}  // namespace kavro
