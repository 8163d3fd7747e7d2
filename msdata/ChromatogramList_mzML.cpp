/*
 * Gives random access to the chromatogram elements of an mzML stream through an index that holds
 * each chromatogram's id, ordinal and byte offset. The constructor builds the index once. An
 * indexed file has its trailing indexList read through HandlerIndexList, HandlerIndex and
 * HandlerOffset. If the file is not indexed, or that read throws a runtime_error,
 * HandlerIndexCreator scans the document instead. chromatogram() seeks to a stored offset and
 * reads one element, rescanning once when the offset proves wrong. Every call moves the position
 * of the one shared stream.
 */
#include "msdata/ChromatogramList_mzML.hpp"

#include <map>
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

// Fills one entry from an offset element of the trailing index.
class HandlerOffset : public Handler {
public:
    // HandlerIndex sets this right after each emplace_back, so it always points at the newest
    // entry.
    ChromatogramIdentity* chromatogramIdentity = nullptr;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != "offset")
            throw std::runtime_error("[ChromatogramList_mzML::HandlerOffset] Unexpected element name: " + name);
        if (!chromatogramIdentity)
            throw std::runtime_error("[ChromatogramList_mzML::HandlerOffset] Null chromatogramIdentity.");
        // Only the id comes from an attribute; the byte position arrives as the element's text.
        getAttribute(attributes, "idRef", chromatogramIdentity->id);
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        if (!chromatogramIdentity)
            throw std::runtime_error("[ChromatogramList_mzML::HandlerOffset] Null chromatogramIdentity.");
        chromatogramIdentity->sourceFilePosition = data::toInt64Strict(text);
        return Status::Ok;
    }
};

// The chromatogram index of the trailing index: each offset element appends an entry.
class HandlerIndex : public Handler {
public:
    explicit HandlerIndex(std::vector<ChromatogramIdentity>& index) : index_(index) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name == "index") {
            if (attributes.value("name") == "chromatogram") chromatogramIndex_ = true;
            return Status::Ok;
        }
        if (name == "offset") {
            if (!chromatogramIndex_) return Status::Ok;
            index_.emplace_back();
            // The ordinal equals the entry's slot in the vector, which chromatogram() later
            // compares against the element it reads.
            index_.back().index = index_.size() - 1;
            handlerOffset_.chromatogramIdentity = &index_.back();
            // The offset element's attribute and text go to handlerOffset_.
            return Status(Status::Delegate, &handlerOffset_);
        }
        if (name == "indexOffset") return Status::Done;
        // Any other name ends readIndex with a runtime_error, which createIndex turns into a full
        // scan.
        throw std::runtime_error("[ChromatogramList_mzML::HandlerIndex] Unexpected element name: " + name);
    }

private:
    std::vector<ChromatogramIdentity>& index_;
    bool chromatogramIndex_ = false;
    HandlerOffset handlerOffset_;
};

// The indexList element: the chromatogram index is read, every other index skipped.
class HandlerIndexList : public Handler {
public:
    // readIndex checks this after the parse, because a parse that found no indexList element does
    // not fail on its own.
    bool indexListSeen = false;  // the parse met the indexList element

    explicit HandlerIndexList(std::vector<ChromatogramIdentity>& index) : handlerIndex_(index) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name == "indexList") {
            indexListSeen = true;
            return Status::Ok;
        }
        if (name == "index")
            return Status(Status::Delegate,
                          attributes.value("name") == "chromatogram" ? static_cast<Handler*>(&handlerIndex_) : &skip_);
        throw std::runtime_error("[ChromatogramList_mzML::HandlerIndex] Unexpected element name: " + name);
    }

private:
    HandlerIndex handlerIndex_;
    Handler skip_;
};

// Builds the index by scanning the chromatogram list.
class HandlerIndexCreator : public Handler {
public:
    explicit HandlerIndexCreator(std::vector<ChromatogramIdentity>& index) : index_(index) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name != "chromatogram") return Status::Ok;
        index_.emplace_back();
        ChromatogramIdentity& entry = index_.back();
        entry.index = index_.size() - 1;
        // The parser's position for the start tag is what chromatogram() later seeks to.
        entry.sourceFilePosition = position;
        getAttribute(attributes, "id", entry.id);
        return Status::Ok;
    }

    Status endElement(const std::string& name, stream_offset) override {
        // Done at the end of chromatogramList stops the scan without parsing the rest of the
        // document.
        return name == "chromatogramList" ? Status::Done : Status::Ok;
    }

private:
    std::vector<ChromatogramIdentity>& index_;
};

// The index and id map are mutable so that the const chromatogram() can rebuild them after a bad
// offset.
class ChromatogramList_mzMLImpl : public ChromatogramList_mzML {
public:
    ChromatogramList_mzMLImpl(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed)
        : is_(std::move(is)), msd_(msd) {
        // Errors from scanIndex are not caught here and leave the constructor.
        createIndex(indexed);
    }

    std::size_t size() const override { return index_.size(); }

    const ChromatogramIdentity& chromatogramIdentity(std::size_t index) const override {
        if (index >= index_.size())
            throw std::runtime_error("[ChromatogramList_mzML::chromatogramIdentity()] Index out of bounds.");
        return index_[index];
    }

    std::size_t find(const std::string& id) const override {
        auto it = idToIndex_.find(id);
        // An unknown id gives size(), one past the last valid index.
        return it == idToIndex_.end() ? size() : it->second;
    }

    ChromatogramPtr chromatogram(std::size_t index, bool getBinaryData) const override;

private:
    void createIndex(bool indexed) const;
    void readIndex() const;
    void scanIndex() const;
    void createMaps() const;

    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    mutable std::vector<ChromatogramIdentity> index_;
    // When ids repeat, createMaps keeps the later entry.
    mutable std::map<std::string, std::size_t> idToIndex_;
};

void ChromatogramList_mzMLImpl::createIndex(bool indexed) const {
    // A failed readIndex may leave partial entries; scanIndex clears them before it scans.
    bool scan = !indexed;
    if (indexed) {
        try {
            readIndex();
        } catch (const std::runtime_error&) {
            scan = true;
        }
    }
    if (scan) scanIndex();
    createMaps();
}

void ChromatogramList_mzMLImpl::readIndex() const {
    // Flags set by earlier reads, such as eof, would otherwise make the following seek fail.
    is_->clear();
    index_.clear();
    IO::seekToIndexList(*is_, "ChromatogramList_mzML", "HandlerIndexListOffset");
    HandlerIndexList handler(index_);
    minimxml::SAXParser::parse(*is_, handler);
    // An offset beyond the end of the stream reads nothing.
    if (!handler.indexListSeen)
        throw std::runtime_error("[ChromatogramList_mzML::readIndex()] No indexList at <indexListOffset>.");
}

void ChromatogramList_mzMLImpl::scanIndex() const {
    is_->clear();
    // A scan always starts from byte 0, whatever position earlier reads left.
    is_->seekg(0);
    index_.clear();
    HandlerIndexCreator handler(index_);
    minimxml::SAXParser::parse(*is_, handler);
}

void ChromatogramList_mzMLImpl::createMaps() const {
    idToIndex_.clear();
    for (std::size_t k = 0; k < index_.size(); ++k) idToIndex_[index_[k].id] = k;
}

ChromatogramPtr ChromatogramList_mzMLImpl::chromatogram(std::size_t index, bool getBinaryData) const {
    if (index >= index_.size())
        throw std::runtime_error("[ChromatogramList_mzML::chromatogram()] Index out of bounds.");

    // The nothrow allocation lets memory exhaustion surface as a runtime_error like the other
    // failures here.
    ChromatogramPtr result(new (std::nothrow) Chromatogram);
    if (!result) throw std::runtime_error("[ChromatogramList_mzML::chromatogram()] Out of memory.");

    try {
        // seekTo clears the stream state before moving, so a failbit here comes from this seek.
        IO::seekTo(*is_, index_[index].sourceFilePosition);
        if (is_->fail())
            throw std::runtime_error("[ChromatogramList_mzML::chromatogram()] Error seeking to <chromatogram>.");
        IO::read(*is_, *result, getBinaryData);
        // No chromatogram element at the offset leaves the position unset.
        if (result->sourceFilePosition < 0 || result->index != index)
            throw std::runtime_error(
                "[ChromatogramList_mzML::chromatogram()] Index entry points to the wrong chromatogram.");
    } catch (const std::runtime_error&) {
        // The entry was right when the element read carries its index: the error lies in
        // the chromatogram itself and a rescan would only find the same element again.
        if (result->sourceFilePosition >= 0 && result->index == index) throw;

        // The rescan replaces the whole index, so the entry for `index` comes from the rescanned
        // order.
        scanIndex();
        createMaps();
        // A rescan may find fewer chromatograms than the index promised.
        if (index >= index_.size())
            throw std::runtime_error("[ChromatogramList_mzML::chromatogram()] Index out of bounds.");
        result.reset(new (std::nothrow) Chromatogram);
        if (!result) throw std::runtime_error("[ChromatogramList_mzML::chromatogram()] Out of memory.");
        // The second attempt is not checked or caught, so its errors reach the caller.
        IO::seekTo(*is_, index_[index].sourceFilePosition);
        IO::read(*is_, *result, getBinaryData);
    }

    // References are resolved against msd_ only after a successful read.
    References::resolve(*result, msd_);
    return result;
}

}  // namespace

ChromatogramListPtr ChromatogramList_mzML::create(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed) {
    // A null or already failed stream is rejected before any index work starts.
    if (!is || is->fail()) throw std::runtime_error("[ChromatogramList_mzML::create()] Bad istream.");
    return std::make_shared<ChromatogramList_mzMLImpl>(std::move(is), msd, indexed);
}

}  // namespace msdata
}  // namespace kavro
