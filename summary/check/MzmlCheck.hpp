// The checks of an mzML document (plain or indexedmzML), as one SAX handler over the
// whole content: the header and each spectrum and chromatogram go through the readers'
// own handlers (so every peak array is decoded and checked as a read would), one element
// at a time, and a failure ends only the element it is in. Around them it checks the
// declared counts, unique ids and index attributes, references, accessions, the trailing
// index and the stored file checksum.
#pragma once
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/model/MSData.hpp"
#include "msdata/mzml/Handlers.hpp"
#include "summary/check/CheckLog.hpp"
#include "summary/check/CheckedContent.hpp"
#include "summary/check/HandlerRoute.hpp"
#include "summary/check/ValueCheck.hpp"

namespace kavro {
namespace summary {

class MzmlCheck : public minimxml::SAXParser::Handler {
public:
    // content, when given, is what the parse reads: asked where each tag ends and where
    // the blanks before an element begin, so that an offset into them is told from one
    // elsewhere (null: the blanks after an end tag only). imaging: the document is an
    // imzML one, read as IO::read's imaging option says.
    explicit MzmlCheck(CheckLog& log, const CheckedContent* content = nullptr, bool imaging = false);

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override;
    Status endElement(const std::string& name, stream_offset position) override;
    Status characters(const std::string& text, stream_offset position) override;

    // The checks that need the whole document: counts, forward references, the index's
    // completeness and offset, and the checksum (digest: SHA-1 up to "<fileChecksum>",
    // empty when the content has none). xmlComplete: the parse reached the end without a
    // break; contentBytes: the size of the content.
    void finish(const std::string& digest, bool xmlComplete, std::int64_t contentBytes);

    // Where the spectra stand, for the checks of what other structures say about them.
    struct SpectrumLayout {
        const std::deque<std::string>& ids;        // by position
        const std::vector<std::int64_t>& offsets;  // of each spectrum's `<`
        const std::vector<std::int64_t>& blankFrom;  // where the blanks before it begin; -1 unknown
        std::int64_t declared;   // the list's count attribute; -1 absent
        std::int64_t listStart;  // the spectrumList start tag; -1 none
        std::int64_t listEnd;    // its end tag; -1 none
        std::int64_t lastEnd;    // just after the last spectrum's end tag; -1 none
    };
    SpectrumLayout spectrumLayout() const {
        return {spectra_.ids, spectra_.offsets, spectra_.blankFrom, spectra_.declared, spectra_.listOffset,
                spectrumListEnd_, lastSpectrumEnd_};
    }

private:
    // Spectra or chromatograms: ids and offsets for uniqueness and the index.
    struct Items {
        const char* what;                  // "spectrum" / "chromatogram"
        std::deque<std::string> ids;       // by position
        std::vector<std::int64_t> offsets;  // by position
        std::vector<std::int64_t> blankFrom;  // by position: where the blanks before it begin; -1 unknown
        std::unordered_map<std::string_view, std::uint32_t> byId;  // first position of each id
        std::int64_t declared = -1;        // count attribute of the list; -1 absent
        std::int64_t listOffset = -1;      // where the list starts
        std::size_t indexEntries = 0;      // offsets the trailing index gives
        bool indexSeen = false;
    };
    enum class Kind { ParamGroup, SourceFile, InstrumentConfiguration, DataProcessing, Software, Sample, Count };
    struct PendingRef {
        Kind kind;
        std::string id;
        std::int64_t offset;
        std::int64_t spectrumIndex;
        std::string spectrumId;
    };

    Status start(const std::string& name, const Attributes& attributes, stream_offset position);
    Status enterItem(const std::string& name, const Attributes& attributes, stream_offset position);
    Status end(const std::string& name, stream_offset position);
    void beginItem(Items& items, const Attributes& attributes, stream_offset position);
    // A failure e of a reader's handler at position, reported while it is handled (its
    // offset is read from it by a typed catch).
    void itemFailed(const std::exception& e, stream_offset position);
    void headerFailed(const std::exception& e, stream_offset position);
    void references(const std::string& name, const Attributes& attributes, stream_offset position);
    void reference(Kind kind, std::string_view id, stream_offset position);
    void checkReference(const PendingRef& ref);
    void accession(std::string_view accession, stream_offset position);
    // The values of the item just read that readers convert, reported where they stand.
    void checkValues();
    std::int64_t valueOffset(const ValueFault& fault, std::string& element) const;
    void indexEntry(const std::string& text);
    void indexListOffset(std::int64_t contentBytes);
    // The failure of an array, with the lengths it declares and holds.
    std::string arrayLengths(const std::string& code) const;
    // Where the markup that the parser has just read ends.
    std::int64_t markupEnd(const std::string& endTag, stream_offset position);
    // Where the blanks before the element at position begin.
    std::int64_t blanksBefore(stream_offset position) const;
    void countItems(const Items& items);
    std::int64_t currentIndex() const;
    const std::string& currentId() const;

    CheckLog& log_;
    const CheckedContent* content_;
    msdata::MSData msd_;  // the header: param groups for the arrays
    msdata::IO::HandlerMSData handlerMSData_;
    msdata::IO::HandlerSpectrum handlerSpectrum_;
    msdata::IO::HandlerChromatogram handlerChromatogram_;
    msdata::Spectrum spectrum_;
    msdata::Chromatogram chromatogram_;
    HandlerRoute header_;  // the header handlers, from mzML to its end
    HandlerRoute item_;    // one spectrum or chromatogram
    bool headerBroken_ = false;

    Items spectra_{"spectrum", {}, {}, {}, {}, -1, -1, 0, false};
    Items chromatograms_{"chromatogram", {}, {}, {}, {}, -1, -1, 0, false};
    Items* list_ = nullptr;  // the list we are in
    Items* item_kind_ = nullptr;  // the list of the element being read, while in one
    std::size_t itemDepth_ = 0;  // open elements of the current spectrum or chromatogram
    bool itemBroken_ = false;
    bool inMzML_ = false;
    bool runStarted_ = false;
    bool indexed_ = false;

    std::set<std::string> defined_[static_cast<int>(Kind::Count)];
    std::vector<PendingRef> headerRefs_;  // references met before the run: checked at its start
    std::vector<PendingRef> precursorRefs_;  // precursor spectra not met yet
    std::unordered_map<std::string, bool> accessions_;  // known or not, for the first few thousand
    std::set<std::string> unknownReported_;

    // Where the markup of the last event ended; -1 after text or when unknown.
    std::int64_t afterMarkup_ = -1;
    std::int64_t spectrumListEnd_ = -1;
    std::int64_t lastSpectrumEnd_ = -1;

    // The lengths of the array being read, for messages: declared (arrayLength, else the
    // item's defaultArrayLength; encodedLength) and the bytes of its text.
    std::int64_t defaultArrayLength_ = 0;
    std::int64_t arrayLength_ = 0;
    std::int64_t encodedLength_ = 0;
    std::int64_t textBytes_ = 0;
    bool inBinary_ = false;

    // The open elements of the item, by depth, and its cvParams as they stood.
    struct TermAt {
        cv::CVID term = cv::CVID_Unknown;
        std::uint8_t parent = 0;  // the element it stands in (see placeOf() in MzmlCheck.cpp)
        std::string value;
        std::int64_t offset = -1;
    };
    std::vector<std::uint8_t> itemPath_;  // the item's open elements, as placeOf() names them
    cv::CVID cvParamTerm_ = cv::CVID_Unknown;  // the term of the cvParam being started
    std::vector<TermAt> terms_;  // the cvParams of terms whose values readers convert
    std::size_t termCount_ = 0;  // entries of terms_ in use
    cv::CVID nativeIdFormat_ = cv::CVID_Unknown;
    bool nativeIdFormatKnown_ = false;

    // The trailing index.
    bool inIndexList_ = false;
    std::int64_t indexListPosition_ = -1;
    std::int64_t indexListBlankFrom_ = -1;
    Items* indexOf_ = nullptr;  // the list the current <index> describes
    std::string offsetIdRef_;
    std::int64_t offsetTag_ = -1;  // where the current <offset> begins
    bool inOffset_ = false;
    bool inIndexListOffset_ = false;
    bool indexListOffsetSeen_ = false;
    std::string indexListOffsetText_;
    std::int64_t indexListOffsetAt_ = -1;
    bool inFileChecksum_ = false;
    std::string fileChecksum_;
    bool fileChecksumSeen_ = false;
    std::int64_t fileChecksumOffset_ = -1;
};

}  // namespace summary
}  // namespace kavro
