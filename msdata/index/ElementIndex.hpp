// The index of one kind of XML element (mzML's spectra and chromatograms, mzXML's
// scans): the handlers that read it from the index a document stores near its end or
// build it by scanning, and the read of one element that rescans once when the index led
// it astray. Written once over a traits type that names the element, its list and
// identity:
//   Identity          SpectrumIdentity or ChromatogramIdentity
//   list              "SpectrumList_mzML": the class named in messages
//   element, listElement   "spectrum", "spectrumList": what a scan indexes, and where it ends
//   identityName      "spectrumIdentity": the null-entry message
//   indexOffsetEnds   an indexOffset element inside the index ends it (else it is unexpected)
//   textInIndexFails  text directly inside the index element (or before it) is an error,
//                     "[list::HandlerIndex] <index> not found." (else it is ignored)
//   offsetEntry(attributes, entry)    fills an entry from the attributes of an offset
//                     element of the stored index (its id, and what else it keeps)
//   elementEntry(attributes, entry)   fills an entry from the start tag a scan found
//                     (entry.index is set before either call)
// For read() and readElement(), the operations of indexedmzML's indexList:
//   indexName         "spectrum": the name attribute of the index element to read
//   readName          "spectrum()": the read operation named in messages
//   offsetHandler     "HandlerIndexOffset": the handler named for indexListOffset
// The hooks are called on a copy of a traits object that the caller may give (mzXML's
// carries the document's native-id format); static hooks need none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/index/IndexListOffset.hpp"
#include "msdata/index/Seek.hpp"
#include "msdata/index/ListIndex.hpp"

namespace kavro {
namespace msdata {
namespace IO {

template <class Traits>
struct ElementIndex {
    using Identity = typename Traits::Identity;
    using Handler = minimxml::SAXParser::Handler;
    using Attributes = Handler::Attributes;
    using Status = Handler::Status;
    using stream_offset = Handler::stream_offset;

    static std::string message(const char* where, const char* text) {
        return std::string("[") + Traits::list + "::" + where + "] " + text;
    }

    // Entry k of index for the k-th element met: an existing (default) entry while there
    // is one, else a new one at the end.
    static Identity& entryAt(std::vector<Identity>& index, std::size_t k) {
        if (k >= index.size()) index.emplace_back();
        Identity& entry = index[k];
        entry.index = k;
        return entry;
    }

    // Fills one entry from an offset element of the trailing index.
    class HandlerOffset : public Handler {
    public:
        Identity* entry = nullptr;

        explicit HandlerOffset(const Traits& traits) : traits_(traits) {}

        Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
            if (name != "offset")
                throw util::malformed_data_error(message("HandlerOffset", "Unexpected element name: ") + name);
            checkEntry();
            traits_.offsetEntry(attributes, *entry);
            return Status::Ok;
        }

        Status characters(const std::string& text, stream_offset) override {
            checkEntry();
            entry->sourceFilePosition = data::toInt64Strict(text);
            return Status::Ok;
        }

    private:
        void checkEntry() const {
            if (!entry)
                throw std::logic_error(message("HandlerOffset", "Null ") + Traits::identityName + ".");
        }

        Traits traits_;
    };

    // The element's index in the trailing index: the k-th offset element fills entry k.
    class HandlerIndex : public Handler {
    public:
        explicit HandlerIndex(std::vector<Identity>& index, const Traits& traits = Traits())
            : index_(index), handlerOffset_(traits) {}

        Status startElement(const std::string& name, const Attributes&, stream_offset) override {
            if (name == "index") return Status::Ok;
            if (name == "offset") {
                handlerOffset_.entry = &entryAt(index_, counter_++);
                return Status(Status::Delegate, &handlerOffset_);
            }
            if (Traits::indexOffsetEnds && name == "indexOffset") return Status::Done;
            throw util::malformed_data_error(message("HandlerIndex", "Unexpected element name: ") + name);
        }

        Status characters(const std::string&, stream_offset) override {
            if (Traits::textInIndexFails)
                throw util::malformed_data_error(message("HandlerIndex", "<index> not found."));
            return Status::Ok;
        }

    private:
        std::vector<Identity>& index_;
        std::size_t counter_ = 0;
        HandlerOffset handlerOffset_;
    };

    // The indexList element: the element's index is read, every other index skipped whole.
    class HandlerIndexList : public Handler {
    public:
        bool indexListSeen = false;  // the parse met the indexList element
        bool indexSeen = false;      // ... and the element's index

        explicit HandlerIndexList(std::vector<Identity>& index) : handlerIndex_(index) {}

        Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
            if (name == "indexList") {
                indexListSeen = true;
                return Status::Ok;
            }
            if (name == "index") {
                if (attributes.value("name") != Traits::indexName) return Status(Status::Delegate, &skip_);
                indexSeen = true;
                return Status(Status::Delegate, &handlerIndex_);
            }
            throw util::malformed_data_error(message("HandlerIndex", "Unexpected element name: ") + name);
        }

    private:
        HandlerIndex handlerIndex_;
        Handler skip_;
    };

    // Builds the index by scanning up to the end of the element's list.
    class HandlerIndexCreator : public Handler {
    public:
        explicit HandlerIndexCreator(std::vector<Identity>& index, const Traits& traits = Traits())
            : index_(index), traits_(traits) {
            autoUnescapeCharacters = false;  // text is not looked at
        }

        Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
            if (name == Traits::listElement) listStarted_ = true;
            if (name != Traits::element) return Status::Ok;
            Identity& entry = entryAt(index_, counter_++);
            if (attributes.contains("sourceFileRef")) namesSourceFile_ = true;
            traits_.elementEntry(attributes, entry);
            entry.sourceFilePosition = position;
            return Status::Ok;
        }

        Status endElement(const std::string& name, stream_offset) override {
            if (name != Traits::listElement) return Status::Ok;
            listEnded_ = true;
            return Status::Done;
        }

        std::size_t found() const { return counter_; }
        bool namesSourceFile() const { return namesSourceFile_; }
        bool listStarted() const { return listStarted_; }
        bool listEnded() const { return listEnded_; }

    private:
        std::vector<Identity>& index_;
        Traits traits_;
        std::size_t counter_ = 0;
        bool namesSourceFile_ = false;
        bool listStarted_ = false;
        bool listEnded_ = false;
    };

    // What a scan found: how many elements, whether any names a source file of its own,
    // and whether the list's start and end tags were met (a list begun and not ended: the
    // stream ends inside it).
    struct ScanResult {
        std::size_t found = 0;
        bool namesSourceFile = false;
        bool listStarted = false;
        bool listEnded = false;
    };

    // Reads the trailing index into index (which may hold default entries to fill).
    // Throws util::malformed_data_error when there is no usable index: no indexList at the stored
    // offset, or no index of this element while `expected` elements are declared.
    static void read(std::istream& is, std::vector<Identity>& index, std::size_t expected) {
        is.clear();
        seekToIndexList(is, Traits::list, Traits::offsetHandler);
        HandlerIndexList handler(index);
        minimxml::SAXParser::parse(is, handler);
        // An offset beyond the end of the stream reads nothing.
        if (!handler.indexListSeen)
            throw util::malformed_data_error(message("readIndex()", "No indexList at <indexListOffset>."));
        if (!handler.indexSeen && expected > 0)
            throw util::malformed_data_error(message("readIndex()", "No ") + Traits::indexName + " index.");
    }

    // Reads the index element at the stream's position (where the document's stored
    // offset led) into index. Throws util::malformed_data_error for an element other than the
    // index and its offsets, and what toInt64Strict throws for an offset that is no number.
    static void readAt(std::istream& is, std::vector<Identity>& index, const Traits& traits = Traits()) {
        HandlerIndex handler(index, traits);
        minimxml::SAXParser::parse(is, handler);
    }

    // Builds index (which may hold default entries to fill) by scanning from offset from:
    // the start, or the start tag of the element's list when that is known. A file cut
    // short ends the scan where it ends, with the elements begun before the cut (the one
    // the cut falls into raises on its own read).
    static ScanResult scan(std::istream& is, std::vector<Identity>& index, const Traits& traits = Traits(),
                           std::int64_t from = 0) {
        is.clear();
        is.seekg(from);
        HandlerIndexCreator handler(index, traits);
        parseUntilCut(is, handler);
        return ScanResult{handler.found(), handler.namesSourceFile(), handler.listStarted(), handler.listEnded()};
    }

    // Reads the element at position `position` of index into a new Element with
    // read(stream, element). When the entry leads elsewhere (a failed seek, no element, an
    // element of another index) rescan() rebuilds the index and returns it (index may be
    // gone by then), and the element is read once more from the rebuilt entry; an error
    // inside the right element reaches the caller at once.
    // `scanned`: index was built by scanning the stream, so an element found at an entry's
    // offset is that entry's even when its index attribute says otherwise (a run cut down to
    // a few spectra): no rescan, which would find the same element again, on every read.
    template <class Element, class Read, class Rescan>
    static std::shared_ptr<Element> readElement(std::istream& is, const std::vector<Identity>& index,
                                                std::size_t position, bool scanned, Read read,
                                                Rescan rescan) {
        // Made once: a read builds no message it does not raise, and running out of memory
        // finds its message made.
        static const std::string outOfBounds = message(Traits::readName, "Index out of bounds.");
        static const std::string outOfMemory = message(Traits::readName, "Out of memory.");
        if (position >= index.size()) throw std::out_of_range(outOfBounds);
        std::shared_ptr<Element> result = makeOrRaise<Element>(outOfMemory.c_str());
        try {
            seekTo(is, index[position].sourceFilePosition);
            if (is.fail())
                throw util::malformed_data_error(message(Traits::readName, "Error seeking to <") + Traits::element +
                                                 ">.");
            readWhole(is, *result, position, read);
            // No element at the offset leaves the position unset.
            if (result->sourceFilePosition < 0 || (!scanned && result->index != position))
                throw util::malformed_data_error(message(Traits::readName, "Index entry points to the wrong ") +
                                                     Traits::element + ".", index[position].sourceFilePosition);
        } catch (const std::runtime_error&) {
            // The entry was right when the element read carries its index: the error lies in
            // the element itself and a rescan would only find the same element again.
            if (result->sourceFilePosition >= 0 && (scanned || result->index == position)) throw;

            const std::vector<Identity>& rebuilt = rescan();
            if (position >= rebuilt.size() || rebuilt[position].sourceFilePosition < 0)
                throw util::malformed_data_error(outOfBounds);
            result = makeOrRaise<Element>(outOfMemory.c_str());
            seekTo(is, rebuilt[position].sourceFilePosition);
            readWhole(is, *result, position, read);
        }
        return result;
    }

    // read(is, element), which stops at the element's end tag (or earlier, at an end the
    // reader chose); a parse that ran out of stream instead (or met the end of the stream
    // inside its last tag, which leaves eofbit) met a file cut short inside the element,
    // whose missing rest must not pass for an element without it.
    template <class Element, class Read>
    static void readWhole(std::istream& is, Element& element, std::size_t position, Read& read) {
        bool ended = false;
        try {
            read(is, element);
            ended = is.fail() || is.eof();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // An error at the end of the stream: the parser's own, or a handler's over a tag cut off.
            if (!is.eof() || element.sourceFilePosition < 0) throw;
            ended = true;
        }
        if (ended && element.sourceFilePosition >= 0)
            throw util::malformed_data_error(message(Traits::readName, "The file ends inside ") + Traits::element +
                                                 " " + std::to_string(position) + ": it is cut short.",
                                             element.sourceFilePosition);
    }
};

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
