// Where the chromatograms of an mzML document are, for ChromatogramList_mzML, which only
// parses elements: the chromatogram index of an indexedmzML document's trailing index
// when that can be read (a trailing index without one gives no chromatograms), else the
// scan kept with a saved gzip index (each entry confirmed where it is used), else one
// scan up to the end of the chromatogram list (or of the document when there is none).
// Built at first need: the chromatograms of a gzip file lie behind its spectra, which are
// found as they are read.
//
// Read by one thread at a time, as the list is.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "msdata/index/ElementIndex.hpp"
#include "msdata/index/SavedScanCheck.hpp"
#include "msdata/model/ChromatogramList.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {
namespace find {

struct ChromatogramElement {
    using Identity = ChromatogramIdentity;
    using Handler = minimxml::SAXParser::Handler;
    static constexpr const char* list = "ChromatogramList_mzML";
    static constexpr const char* element = "chromatogram";
    static constexpr const char* listElement = "chromatogramList";
    static constexpr const char* indexName = "chromatogram";
    static constexpr const char* identityName = "chromatogramIdentity";
    static constexpr const char* readName = "chromatogram()";
    static constexpr const char* offsetHandler = "HandlerIndexListOffset";
    static constexpr bool indexOffsetEnds = true;
    static constexpr bool textInIndexFails = false;

    static void offsetEntry(const Handler::Attributes& attributes, ChromatogramIdentity& entry) {
        Handler::getAttribute(attributes, "idRef", entry.id);
    }
    static void elementEntry(const Handler::Attributes& attributes, ChromatogramIdentity& entry) {
        Handler::getAttribute(attributes, "id", entry.id);
    }
};

using ChromatogramIndex = IO::ElementIndex<ChromatogramElement>;

class ChromatogramFinder {
public:
    // Over source (not null); `indexed`: the document is an indexedmzML whose trailing
    // index may be used. Nothing is read here.
    ChromatogramFinder(std::shared_ptr<util::InputSource> source, bool indexed)
        : source_(std::move(source)), is_(source_->stream()), indexed_(indexed) {}

    std::istream& stream() const { return *is_; }

    std::size_t size();
    // Entry index; throws std::out_of_range "[ChromatogramList_mzML::chromatogramIdentity()]
    // Index out of bounds." past the end.
    const ChromatogramIdentity& identity(std::size_t index);
    // The position of the chromatogram with that id; size() when there is none.
    std::size_t find(const std::string& id);

    // For a read of chromatogram index: the entries to read it from, its entry confirmed
    // (a saved scan's entry that is not gives way to a scan).
    const std::vector<ChromatogramIdentity>& entriesToRead(std::size_t index);
    // Whether the entries were found by a scan of the stream (an element found at an
    // entry's offset is that entry's).
    bool scanned() const { return scanned_; }
    // An entry led a read astray: the index rebuilt by a scan.
    const std::vector<ChromatogramIdentity>& rescan();

private:
    void buildIndex() {
        std::call_once(indexOnce_, [this] { createIndex(indexed_); });
    }
    void createIndex(bool indexed);
    void readIndex();
    void scanIndex();
    // The entries of the scan kept with a saved gzip index into index_, when they fit the
    // document (savedscan::decode) and the list ends after the last one's element (none:
    // the document ends without a chromatogram list).
    bool takeSavedScan(const std::string& saved);
    // Whether entry k may be used: an entry of a saved scan once the element at its offset
    // is its chromatogram; any other at once.
    bool confirmedEntry(std::size_t k);
    // The saved scan given up for the index a scan of the file builds: after an entry led
    // astray, with every other reader's data of the saved index (`distrust`), or for a
    // lookup only the file can answer.
    void giveUpSavedScan(bool distrust = true) {
        if (distrust) source_->distrustReaderData();
        scanIndex();
        mapIds(index_, idToIndex_);
    }

    std::shared_ptr<util::InputSource> source_;  // the file; is_ is its stream
    std::shared_ptr<std::istream> is_;
    const bool indexed_;
    std::once_flag indexOnce_;
    std::vector<ChromatogramIdentity> index_;
    bool scanned_ = false;         // index_ was built by a scan of the stream
    bool savedScanTried_ = false;  // the scan kept with a saved gzip index was looked for
    std::unique_ptr<savedscan::CheckedEntries> checked_;  // a saved scan's entries the document confirmed
    std::map<std::string, std::size_t> idToIndex_;
};

}  // namespace find
}  // namespace msdata
}  // namespace kavro
