// What finding the spectra of an mzML document works with: the spectrum element's traits
// for the index machinery (msdata/index/ElementIndex.hpp), the whole index one source
// found, and the start tag handlers the sources share.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/index/ElementIndex.hpp"
#include "msdata/index/ListCut.hpp"
#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SavedScanCheck.hpp"
#include "msdata/model/SpectrumList.hpp"
#include "msdata/mzml/Attributes.hpp"

namespace kavro {
namespace msdata {
namespace find {

using minimxml::SAXParser::Handler;

struct SpectrumElement {
    using Identity = SpectrumIdentity;
    static constexpr const char* list = "SpectrumList_mzML";
    static constexpr const char* element = "spectrum";
    static constexpr const char* listElement = "spectrumList";
    static constexpr const char* indexName = "spectrum";
    static constexpr const char* identityName = "spectrumIdentity";
    static constexpr const char* readName = "spectrum()";
    static constexpr const char* offsetHandler = "HandlerIndexOffset";
    static constexpr bool indexOffsetEnds = false;
    static constexpr bool textInIndexFails = false;

    static void offsetEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) {
        Handler::getAttribute(attributes, "idRef", entry.id);
        Handler::getAttribute(attributes, "spotID", entry.spotID);
    }
    static void elementEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) {
        Handler::getAttribute(attributes, "id", entry.id);
        Handler::getAttribute(attributes, "spotID", entry.spotID);
    }
};

using SpectrumIndex = IO::ElementIndex<SpectrumElement>;

// The key of the scan kept with a saved gzip index (msdata/index/SavedScan.hpp).
constexpr const char* kSavedScanKey = "mzML spectrum scan 1";
// The fewest bytes a spectrum element takes: "<spectrum/>".
constexpr std::size_t kSmallestSpectrum = 11;

// What the index step found. Never changed once made, but for which entries the document
// has confirmed so far: a rebuild makes a new one, so the list and its cursors share it.
struct FoundIndex {
    std::vector<SpectrumIdentity> entries;
    std::map<std::string, std::size_t> idToIndex;
    std::map<std::string, IndexList> spotIDToIndexList;
    bool namesSourceFile = false;  // an entry's spectrum names a source file
    bool fromSavedScan = false;    // the entries came from a saved scan: each is confirmed where it is used
    // The entries are a plain file's trailing index, each confirmed at its start tag where
    // it is used (or all of them, for an answer about the whole list).
    bool fromTrailingIndex = false;
    std::shared_ptr<savedscan::CheckedEntries> checked;  // ... those the document confirmed so far
    // A start tag that confirmed a trailing index entry names a source file.
    std::shared_ptr<std::atomic<bool>> confirmedNamesSourceFile;
    std::optional<ListCut> cut;  // the document ends inside the spectrum list
};

// The id -> position and spotID -> positions maps of found's entries.
inline void createMaps(FoundIndex& found) {
    mapIds(found.entries, found.idToIndex);
    for (std::size_t k = 0; k < found.entries.size(); ++k)
        if (!found.entries[k].spotID.empty()) found.spotIDToIndexList[found.entries[k].spotID].push_back(k);
}

// The first start tag from the stream's position: whether it is a spectrum element, the
// attributes a trailing index entry repeats, and whether it names a source file.
class HandlerSpectrumTag : public Handler {
public:
    bool isSpectrum = false;
    std::size_t index = static_cast<std::size_t>(-1);
    std::string id;
    std::string spotID;
    bool namesSourceFile = false;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        isSpectrum = name == "spectrum";
        if (isSpectrum) {
            IO::detail::readUnsigned(attributes, "index", index);
            getAttribute(attributes, "id", id);
            getAttribute(attributes, "spotID", spotID);
            namesSourceFile = attributes.contains("sourceFileRef");
        }
        return Status::Done;
    }
};

}  // namespace find
}  // namespace msdata
}  // namespace kavro
