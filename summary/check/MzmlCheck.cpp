/*
 * A check of an mzML document that follows a SAX parse event by event. start, end and characters
 * place each event by where the parse stands: inside a spectrum or chromatogram, elsewhere in the
 * mzML element, or in the indexedmzML trailer. Inside an item and in the header the events are
 * forwarded to the reader's own handlers through HandlerRoute. A reader exception then ends only
 * that item (itemFailed) or the header (headerFailed), and converted cvParam values are checked
 * when the item closes. Along the way it records item ids, offsets and preceding blanks, and
 * checks ids, index attributes, counts, accessions and references; references met before <run>
 * wait until the definitions are in. finish() settles precursor references, index coverage,
 * indexListOffset and fileChecksum.
 */
#include "summary/check/MzmlCheck.hpp"

#include <boost/iostreams/filter/zlib.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <string>

#include "cv/CVTermInfo.hpp"
#include "msdata/model/References.hpp"
#include "summary/check/HandledFailure.hpp"
#include "summary/check/StoredOffset.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

using namespace std::string_literals;
using std::string_view_literals::operator""sv;

namespace {

// Bounds both the accession cache and the set of unknown accessions already reported. Past the
// bound, new accessions are looked up on every use and new unknown ones are no longer reported.
constexpr std::size_t kAccessionCache = 4096;

// The stable code of the failure being handled, raised by a reader handler inside an
// element, told by its class: an array's fault, compressed data zlib refuses; fallback
// for any other.
std::string handledCode(const char* fallback) {
    using Fault = util::array_data_error::Fault;
    // Rethrowing the exception in flight lets the catch clauses sort it by type; the callers call
    // this from inside their catch blocks.
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const util::array_data_error& e) {
        // A Fault value not listed in the switch leaves the try block and returns fallback.
        switch (e.fault()) {
        case Fault::Length: return "array-length";
        case Fault::EncodedLength: return "encoded-length";
        case Fault::Base64: return "base64";
        case Fault::Type: return "array-type";
        case Fault::Decode: return "array-decode";
        }
    } catch (const boost::iostreams::zlib_error&) {
        return "array-decode";
    } catch (...) {
    }
    return fallback;
}

// A whole decimal number, or -1.
std::int64_t wholeNumber(std::string_view text) {
    // At most 18 digits keeps v * 10 + digit within int64, whose largest value has 19 digits.
    // Empty text, a sign, blanks or any other character give -1.
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The elements of an item the check follows: those whose cvParams hold converted values
// (the first few, by number, with their names), and the others it looks at.
enum : std::uint8_t {
    // The values fit the uint8_t entries of itemPath_; those from kOther to kSelectedIon also
    // index kPlaceNames.
    kOther, kSpectrum, kScan, kActivation, kIsolationWindow, kSelectedIon, kCvParam, kBinary, kBinaryDataArray
};
const char* const kPlaceNames[] = {"", "spectrum", "scan", "activation", "isolationWindow", "selectedIon"};

// Switching on the length first leaves at most two string comparisons per element.
std::uint8_t placeOf(const std::string& name) {
    switch (name.size()) {
    case 4: return name == "scan"sv ? kScan : kOther;
    case 6: return name == "binary"sv ? kBinary : kOther;
    case 7: return name == "cvParam"sv ? kCvParam : kOther;
    case 8: return name == "spectrum"sv ? kSpectrum : kOther;
    case 10: return name == "activation"sv ? kActivation : kOther;
    case 11: return name == "selectedIon"sv ? kSelectedIon : kOther;
    case 15:
        return name == "isolationWindow"sv ? kIsolationWindow : name == "binaryDataArray"sv ? kBinaryDataArray : kOther;
    default: return kOther;
    }
}

// The term of an "MS:nnnnnnn" accession (its number is its CVID); CVID_Unknown for any
// other text.
cv::CVID msTerm(std::string_view accession) {
    // Only "MS:" followed by exactly seven digits is accepted, so n is at most 9999999 and fits an
    // int.
    if (accession.size() != 10 || accession.substr(0, 3) != "MS:"sv) return cv::CVID_Unknown;
    int n = 0;
    for (char c : accession.substr(3)) {
        if (c < '0' || c > '9') return cv::CVID_Unknown;
        n = n * 10 + (c - '0');
    }
    return static_cast<cv::CVID>(n);
}

// kind indexes names in the order of Kind; Kind::Count, used for precursor references, has no
// entry and never comes through checkReference.
const char* kindName(int kind) {
    static const char* const names[] = {"referenceableParamGroup", "sourceFile", "instrumentConfiguration",
                                        "dataProcessing", "software", "sample"};
    return names[kind];
}

}  // namespace

// handlerMSData_ fills msd_, the header model used later for the native id format and for
// resolving param groups.
MzmlCheck::MzmlCheck(CheckLog& log, const CheckedContent* content, bool imaging)
    : log_(log), content_(content), handlerMSData_(&msd_) {
    backslashEscapesQuotes = !imaging;  // read by FileCheck's frame, the parse's root handler
    // The imaging flag is passed on to the header's reader handler.
    handlerMSData_.imaging = imaging;
}

std::int64_t MzmlCheck::currentIndex() const {
    // The spectrum being read is the last one recorded, so its index is the count minus one;
    // chromatograms and events outside items give -1.
    return item_kind_ == &spectra_ ? static_cast<std::int64_t>(spectra_.offsets.size()) - 1 : -1;
}

const std::string& MzmlCheck::currentId() const {
    // A static empty string lets a reference be returned when no spectrum is open.
    static const std::string none;
    return item_kind_ == &spectra_ && !spectra_.ids.empty() ? spectra_.ids.back() : none;
}

// Stopping the route drops the rest of the item's events at the reader handler, while itemDepth_
// keeps counting so the item's end is still found. itemBroken_ keeps the item's array count out of
// the totals.
void MzmlCheck::itemFailed(const std::exception& e, stream_offset position) {
    item_.stop();
    itemBroken_ = true;
    const bool spectrum = item_kind_ == &spectra_;
    const std::string code = handledCode(spectrum ? "spectrum-read" : "chromatogram-read");
    // arrayLengths adds detail only for the two length faults; for other codes it adds nothing.
    std::string message = e.what() + arrayLengths(code);
    if (!spectrum && item_kind_ && !item_kind_->ids.empty())
        message = "chromatogram " + item_kind_->ids.back() + ": " + message;
    log_.add(code, CheckSeverity::Error, message, handledOffset(position), currentIndex(), currentId());
}

// Uses the lengths recorded at the binaryDataArray's start tag and the size of the latest text in
// its binary element.
std::string MzmlCheck::arrayLengths(const std::string& code) const {
    if (code == "encoded-length")
        return " The binaryDataArray declares an encodedLength of " + std::to_string(encodedLength_) +
               ", and its text has " + bytesText(textBytes_) + ".";
    if (code != "array-length") return std::string();
    const auto& arrays = item_kind_ == &spectra_ ? spectrum_.binaryDataArrayPtrs : chromatogram_.binaryDataArrayPtrs;
    // found is 0 when the binary element was not entered and had no text, or no array has been
    // built; otherwise it is the size of the last array decoded so far.
    const std::size_t found = !inBinary_ && textBytes_ == 0 ? 0 : arrays.empty() || !arrays.back() ? 0 : arrays.back()->data.size();
    return " The array declares " + std::to_string(arrayLength_) + " values, and its data hold " +
           std::to_string(found) + ".";
}

// headerBroken_ keeps header_ from being started again at a later <mzML> tag.
void MzmlCheck::headerFailed(const std::exception& e, stream_offset position) {
    header_.stop();
    headerBroken_ = true;
    log_.add("header", CheckSeverity::Error, std::string("the header does not read: ") + e.what(),
             handledOffset(position));
}

// Known and unknown results are cached by accession text; a lookup that throws counts as unknown.
// Every non-empty accession is counted, cached or not.
void MzmlCheck::accession(std::string_view text, stream_offset position) {
    if (text.empty()) return;
    const std::string key(text);
    auto found = accessions_.find(key);
    bool known;
    if (found != accessions_.end()) {
        known = found->second;
    } else {
        try {
            known = cv::termRecord(key).cvid != cv::CVID_Unknown;
        } catch (const std::exception&) {
            known = false;
        }
        if (accessions_.size() < kAccessionCache) accessions_.emplace(key, known);
    }
    log_.count("cv params");
    // Each unknown accession text is reported only once.
    if (known || unknownReported_.count(key) || unknownReported_.size() >= kAccessionCache) return;
    unknownReported_.insert(key);
    log_.add("unknown-accession", CheckSeverity::Warning,
             "no vocabulary of the library knows the accession " + key + " (reported once)", position,
             item_kind_ ? currentIndex() : -1, item_kind_ ? currentId() : "");
}

// Empty ids are ignored. Before <run> not every definition may have been seen, so the reference
// waits in headerRefs_; afterwards all definitions are in and it is checked at once.
void MzmlCheck::reference(Kind kind, std::string_view id, stream_offset position) {
    if (id.empty()) return;
    PendingRef ref{kind, std::string(id), position, item_kind_ ? currentIndex() : -1,
                   item_kind_ ? currentId() : std::string()};
    if (!runStarted_) {
        headerRefs_.push_back(std::move(ref));
        return;
    }
    checkReference(ref);
}

void MzmlCheck::checkReference(const PendingRef& ref) {
    log_.count("references");
    // defined_ holds one set of ids per Kind, indexed by its value.
    if (defined_[static_cast<int>(ref.kind)].count(ref.id)) return;
    log_.add("dangling-ref", CheckSeverity::Error,
             "reference to the " + std::string(kindName(static_cast<int>(ref.kind))) + " \"" + ref.id +
                 "\", which the document does not define",
             ref.offset, ref.spectrumIndex, ref.spectrumId);
}

void MzmlCheck::references(const std::string& name, const Attributes& attributes, stream_offset position) {
    // Definitions (all in the header, before the run).
    static const std::pair<std::string_view, Kind> defining[] = {
        {"referenceableParamGroup", Kind::ParamGroup}, {"sourceFile", Kind::SourceFile},
        {"instrumentConfiguration", Kind::InstrumentConfiguration}, {"dataProcessing", Kind::DataProcessing},
        {"software", Kind::Software}, {"sample", Kind::Sample}};
    // Definitions are only collected before <run>; a defining element name met later defines
    // nothing.
    if (!runStarted_)
        for (const auto& d : defining)
            if (name == d.first) {
                defined_[static_cast<int>(d.second)].insert(std::string(attributes.value("id")));
                break;
            }
    // References by element.
    if (name == "referenceableParamGroupRef"sv) reference(Kind::ParamGroup, attributes.value("ref"), position);
    else if (name == "sourceFileRef"sv) reference(Kind::SourceFile, attributes.value("ref"), position);
    else if (name == "softwareRef"sv) reference(Kind::Software, attributes.value("ref"), position);
    // References by attribute.
    for (const auto a : attributes) {
        const std::string_view n = a.name;
        // Attribute names shorter than four characters or not ending in "Ref" are passed over
        // before the comparisons below.
        if (n.size() < 4 || n.substr(n.size() - 3) != "Ref"sv) continue;
        if (n == "dataProcessingRef"sv || n == "defaultDataProcessingRef"sv)
            reference(Kind::DataProcessing, a.value, position);
        else if (n == "sourceFileRef"sv || n == "defaultSourceFileRef"sv)
            reference(Kind::SourceFile, a.value, position);
        else if (n == "instrumentConfigurationRef"sv || n == "defaultInstrumentConfigurationRef"sv)
            reference(Kind::InstrumentConfiguration, a.value, position);
        else if (n == "softwareRef"sv)
            reference(Kind::Software, a.value, position);
        else if (n == "sampleRef"sv)
            reference(Kind::Sample, a.value, position);
    }
    // The spectrum a precursor came from: usually met before; otherwise checked at the end.
    if (name == "precursor"sv) {
        // A precursor naming a spectrum not yet seen is kept with Kind::Count and looked up again
        // in finish, since that spectrum may come later.
        const std::string_view ref = attributes.value("spectrumRef");
        if (!ref.empty() && !spectra_.byId.count(ref))
            precursorRefs_.push_back({Kind::Count, std::string(ref), position, currentIndex(), currentId()});
    }
}

void MzmlCheck::beginItem(Items& items, const Attributes& attributes, stream_offset position) {
    // k is the new item's position in its list, taken before its offset is pushed.
    const std::uint32_t k = static_cast<std::uint32_t>(items.offsets.size());
    items.ids.emplace_back(attributes.value("id"));
    items.offsets.push_back(position);
    // Records where the blanks before the tag begin, so an index offset landing in them counts as
    // Early rather than Elsewhere.
    items.blankFrom.push_back(blanksBefore(position));
    // A missing or unreadable defaultArrayLength counts as 0.
    defaultArrayLength_ = std::max<std::int64_t>(wholeNumber(attributes.value("defaultArrayLength")), 0);
    item_kind_ = &items;
    const std::string& id = items.ids.back();
    const std::int64_t spectrumIndex = &items == &spectra_ ? k : -1;
    const std::string where = &items == &spectra_ ? std::string() : "chromatogram " + id + ": ";
    // On a duplicate id emplace keeps the first position, which items.byId[id] then gives for the
    // message.
    if (!items.byId.emplace(std::string_view(id), k).second)
        log_.add("duplicate-id", CheckSeverity::Error,
                 where + "the id \"" + id + "\" is used before, by the " + items.what + " at position " +
                     std::to_string(items.byId[id]),
                 position, spectrumIndex, &items == &spectra_ ? id : "");
    const std::int64_t index = wholeNumber(attributes.value("index"));
    // A missing or unreadable index reads -1, never equal to k, so it is reported. Example: the
    // third spectrum with index="3" has k = 2 and is reported.
    if (index != static_cast<std::int64_t>(k))
        log_.add(items.what + "-index"s, CheckSeverity::Error,
                 where + (attributes.contains("index") ? "the index attribute says " + std::string(attributes.value("index"))
                                                       : "no index attribute"s) +
                     " at position " + std::to_string(k),
                 position, spectrumIndex, &items == &spectra_ ? id : "");
    // enterItem, called right after, raises the depth to 1 for the item's own element.
    itemDepth_ = 0;
    itemBroken_ = false;
}

std::int64_t MzmlCheck::markupEnd(const std::string& endTag, stream_offset position) {
    // With content available, its current position, just past the tag. Otherwise the end is
    // derived from the end tag's name: "</", name, ">" adds three bytes, so "</spectrum>" at 100
    // ends at 111. A start tag, passed with an empty name, gives -1.
    if (content_) return content_->position();
    return endTag.empty() ? -1 : position + static_cast<std::int64_t>(endTag.size()) + 3;
}

std::int64_t MzmlCheck::blanksBefore(stream_offset position) const {
    // The content's own record comes first; -1 falls back to afterMarkup_, the end of the previous
    // tag when no text came between.
    const std::int64_t held = content_ ? content_->blanksBefore(position) : -1;
    return held >= 0 ? held : afterMarkup_;
}

MzmlCheck::Status MzmlCheck::startElement(const std::string& name, const Attributes& attributes, stream_offset position) {
    const Status status = start(name, attributes, position);
    // Set after start so that start's blanksBefore still sees the end of the previous tag.
    afterMarkup_ = markupEnd(std::string(), position);
    return status;
}

MzmlCheck::Status MzmlCheck::endElement(const std::string& name, stream_offset position) {
    const Status status = end(name, position);
    afterMarkup_ = markupEnd(name, position);
    return status;
}

// An element of the spectrum or chromatogram being checked: its references, then the
// reader's own handler; a failure there ends only that item.
MzmlCheck::Status MzmlCheck::enterItem(const std::string& name, const Attributes& attributes,
                                       stream_offset position) {
    // itemPath_ records the place of each open element by depth, so a cvParam can tell which
    // element holds it.
    references(name, attributes, position);
    const std::uint8_t place = placeOf(name);
    if (itemPath_.size() <= itemDepth_) itemPath_.resize(itemDepth_ + 1);
    itemPath_[itemDepth_] = place;
    // At the item's own element the term count restarts. terms_ keeps its entries across items, so
    // their value strings are reused by assign.
    if (itemDepth_ == 0) termCount_ = 0;
    // Only cvParams below the item element, with a converted term, are recorded: term, parent
    // place, value and offset, for valueOffset to find later.
    if (place == kCvParam && itemDepth_ > 0 && isConvertedTerm(cvParamTerm_)) {
        if (terms_.size() <= termCount_) terms_.emplace_back();
        TermAt& t = terms_[termCount_++];
        t.term = cvParamTerm_;
        t.parent = itemPath_[itemDepth_ - 1];
        t.value.assign(attributes.value("value"));
        t.offset = position;
    }
    ++itemDepth_;
    // Without an arrayLength attribute the item's defaultArrayLength applies; an unreadable value
    // counts as 0.
    if (place == kBinaryDataArray) {
        arrayLength_ = attributes.contains("arrayLength") ? std::max<std::int64_t>(wholeNumber(attributes.value("arrayLength")), 0)
                                                          : defaultArrayLength_;
        encodedLength_ = std::max<std::int64_t>(wholeNumber(attributes.value("encodedLength")), 0);
        textBytes_ = 0;
    } else if (place == kBinary) {
        inBinary_ = true;
    }
    // The exception is caught here and Ok is returned, so the parse goes on past a failed item.
    try {
        item_.startElement(name, attributes, position);
    } catch (const std::exception& e) {
        itemFailed(e, position);
    }
    // Passes on whether the handler now receiving text accepts text beyond the limit.
    unlimitedCharacters = item_.unlimitedCharacters();
    return Status::Ok;
}

MzmlCheck::Status MzmlCheck::start(const std::string& name, const Attributes& attributes, stream_offset position) {
    // Accessions are checked on every cvParam wherever it stands; the parsed term is kept for
    // enterItem.
    if (name == "cvParam"sv) {
        const std::string_view text = attributes.value("accession");
        accession(text, position);
        cvParamTerm_ = msTerm(text);
    }
    // Items come first, then the rest of the mzML element, then the trailer outside it.
    if (item_kind_) {
        return enterItem(name, attributes, position);
    }
    if (inMzML_) {
        if (name == "spectrumList"sv || name == "chromatogramList"sv) {
            references(name, attributes, position);
            list_ = name == "spectrumList"sv ? &spectra_ : &chromatograms_;
            list_->listOffset = position;
            // A missing count gives -1. A count that is present but not a number also gives -1 and
            // is reported.
            list_->declared = attributes.contains("count") ? wholeNumber(attributes.value("count")) : -1;
            if (attributes.contains("count") && list_->declared < 0)
                log_.add("count", CheckSeverity::Error,
                         "the count of the " + std::string(name) + " is not a number: " + std::string(attributes.value("count")),
                         position);
            return Status::Ok;
        }
        // Inside a list only its item element begins an item; any other element is reported as a
        // structure error.
        if (list_) {
            if (name == (list_ == &spectra_ ? "spectrum"sv : "chromatogram"sv)) {
                beginItem(*list_, attributes, position);
                if (list_ == &spectra_) {
                    // The model is reset and the handler rebound for each item, taking the version
                    // the header handler read.
                    spectrum_ = msdata::Spectrum();
                    handlerSpectrum_.spectrum = &spectrum_;
                    handlerSpectrum_.msd = &msd_;
                    handlerSpectrum_.getBinaryData = true;
                    handlerSpectrum_.version = handlerMSData_.version;
                    item_.start(&handlerSpectrum_);
                } else {
                    chromatogram_ = msdata::Chromatogram();
                    handlerChromatogram_.chromatogram = &chromatogram_;
                    handlerChromatogram_.getBinaryData = true;
                    handlerChromatogram_.version = handlerMSData_.version;
                    item_.start(&handlerChromatogram_);
                }
                return enterItem(name, attributes, position);
            }
            references(name, attributes, position);
            log_.add("xml-structure", CheckSeverity::Error,
                     "unexpected element " + name + " in the " + list_->what + " list", position);
            return Status::Ok;
        }
        references(name, attributes, position);
        // At <run> every definition has been seen, so the held references are checked and their
        // storage released.
        if (name == "run"sv && !runStarted_) {
            runStarted_ = true;
            for (const PendingRef& ref : headerRefs_) checkReference(ref);
            headerRefs_.clear();
            headerRefs_.shrink_to_fit();
        }
        try {
            header_.startElement(name, attributes, position);
        } catch (const std::exception& e) {
            headerFailed(e, position);
        }
        return Status::Ok;
    }
    if (name == "mzML"sv) {
        inMzML_ = true;
        references(name, attributes, position);
        // The header route starts at <mzML> and receives the mzML element's own start tag.
        if (!headerBroken_) header_.start(&handlerMSData_);
        try {
            header_.startElement(name, attributes, position);
        } catch (const std::exception& e) {
            headerFailed(e, position);
        }
        return Status::Ok;
    }
    if (name == "indexedmzML"sv) {
        indexed_ = true;
        return Status::Ok;
    }
    if (name == "indexList"sv) {
        inIndexList_ = true;
        indexListPosition_ = position;
        indexListBlankFrom_ = blanksBefore(position);
        return Status::Ok;
    }
    if (inIndexList_ && name == "index"sv) {
        const std::string_view which = attributes.value("name");
        // Index names other than spectrum and chromatogram leave indexOf_ null, so their offsets
        // are ignored.
        indexOf_ = which == "spectrum"sv ? &spectra_ : which == "chromatogram"sv ? &chromatograms_ : nullptr;
        if (indexOf_) indexOf_->indexSeen = true;
        return Status::Ok;
    }
    if (inIndexList_ && name == "offset"sv) {
        offsetIdRef_.assign(attributes.value("idRef"));
        offsetTag_ = position;
        inOffset_ = true;
        return Status::Ok;
    }
    if (name == "indexListOffset"sv) {
        inIndexListOffset_ = true;
        indexListOffsetSeen_ = true;
        return Status::Ok;
    }
    if (name == "fileChecksum"sv) {
        inFileChecksum_ = true;
        fileChecksumSeen_ = true;
        fileChecksumOffset_ = position;
        return Status::Ok;
    }
    return Status::Ok;
}

MzmlCheck::Status MzmlCheck::end(const std::string& name, stream_offset position) {
    // Inside an item every end event goes to the item route first.
    if (item_kind_) {
        if (inBinary_ && name == "binary"sv) inBinary_ = false;
        try {
            item_.endElement(name, position);
        } catch (const std::exception& e) {
            itemFailed(e, position);
        }
        unlimitedCharacters = item_.unlimitedCharacters();
        // A depth of 0 marks the item's own end tag: its values are checked and counted, its model
        // reset, and the route stopped.
        if (--itemDepth_ == 0) {
            checkValues();
            if (item_kind_ == &spectra_) {
                // Records where the spectrum's end tag ends.
                lastSpectrumEnd_ = markupEnd(name, position);
                log_.count("spectra");
                if (!itemBroken_) log_.count("binary arrays", static_cast<std::int64_t>(spectrum_.binaryDataArrayPtrs.size()));
                spectrum_ = msdata::Spectrum();
            } else {
                log_.count("chromatograms");
                if (!itemBroken_)
                    log_.count("binary arrays", static_cast<std::int64_t>(chromatogram_.binaryDataArrayPtrs.size()));
                chromatogram_ = msdata::Chromatogram();
            }
            item_.stop();
            item_kind_ = nullptr;
            unlimitedCharacters = false;
        }
        return Status::Ok;
    }
    if (inMzML_) {
        // A list's end tag does not reach the header handler, just as its start tag did not.
        if (list_ && (name == "spectrumList"sv || name == "chromatogramList"sv)) {
            // spectrumListEnd_ is the position of the end tag itself.
            if (list_ == &spectra_) spectrumListEnd_ = position;
            countItems(*list_);
            list_ = nullptr;
            return Status::Ok;
        }
        try {
            header_.endElement(name, position);
        } catch (const std::exception& e) {
            headerFailed(e, position);
        }
        // Leaving mzML stops the header route; later events are trailer events.
        if (name == "mzML"sv) {
            inMzML_ = false;
            header_.stop();
        }
        return Status::Ok;
    }
    if (name == "offset"sv && inOffset_) inOffset_ = false;
    else if (name == "index"sv) indexOf_ = nullptr;
    else if (name == "indexList"sv) inIndexList_ = false;
    else if (name == "indexListOffset"sv) inIndexListOffset_ = false;
    else if (name == "fileChecksum"sv) inFileChecksum_ = false;
    return Status::Ok;
}

MzmlCheck::Status MzmlCheck::characters(const std::string& text, stream_offset position) {
    // Text between tags means afterMarkup_ no longer marks where blanks begin.
    afterMarkup_ = -1;
    if (item_kind_) {
        // textBytes_ holds the size of the latest text event inside a binary element.
        if (inBinary_) textBytes_ = static_cast<std::int64_t>(text.size());
        try {
            item_.characters(text, position);
        } catch (const std::exception& e) {
            itemFailed(e, position);
        }
        return Status::Ok;
    }
    if (inMzML_) {
        try {
            header_.characters(text, position);
        } catch (const std::exception& e) {
            headerFailed(e, position);
        }
        return Status::Ok;
    }
    // Offset text goes to indexEntry only under an index of spectra or chromatograms.
    if (inOffset_ && indexOf_) {
        indexEntry(text);
        return Status::Ok;
    }
    if (inIndexListOffset_) {
        // The text and its position are kept and checked in finish.
        indexListOffsetText_ = text;
        indexListOffsetAt_ = position;
        return Status::Ok;
    }
    if (inFileChecksum_) fileChecksum_ = text;
    return Status::Ok;
}

void MzmlCheck::checkValues() {
    std::vector<ValueFault> faults;
    if (item_kind_ == &spectra_) {
        // The native id format is derived once per check, from a copy of the header with
        // references resolved, so msd_ itself stays unresolved.
        if (!nativeIdFormatKnown_) {
            // The header as readers resolve it: the run's default source file names the format.
            msdata::MSData header = msd_;
            try {
                msdata::References::resolve(header);
            } catch (const std::bad_alloc&) {
                // Running out of memory is passed on; other resolution failures are passed over.
                throw;
            } catch (const std::exception&) {
                // A dangling reference is reported where it stands.
            }
            nativeIdFormat_ = msdata::nativeIdFormat(header);
            nativeIdFormatKnown_ = true;
        }
        // The param groups of the containers whose values are converted, as readers resolve them.
        try {
            // Group references are resolved onto the spectrum, its first scan and its precursors,
            // so values held in referenced groups are checked too.
            msdata::References::resolve(static_cast<data::ParamContainer&>(spectrum_), msd_);
            if (!spectrum_.scanList.scans.empty())
                msdata::References::resolve(static_cast<data::ParamContainer&>(spectrum_.scanList.scans.front()), msd_);
            for (msdata::Precursor& p : spectrum_.precursors) msdata::References::resolve(p, msd_);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A dangling reference is reported where it stands.
        }
        faults = spectrumValueFaults(spectrum_, nativeIdFormat_);
    } else {
        faults = chromatogramValueFaults(chromatogram_);
    }
    for (const ValueFault& f : faults) {
        std::string element;
        const std::int64_t at = valueOffset(f, element);
        std::string message = f.describe() + " (" + element + " at byte " + std::to_string(at) + ") is no " +
                              (f.whole ? "whole number" : "number") + " that readers take; they fail with \"" +
                              f.error + "\"";
        // Chromatogram messages are prefixed with the chromatogram's id, since they carry no
        // spectrum index.
        if (item_kind_ != &spectra_ && !item_kind_->ids.empty())
            message = "chromatogram " + item_kind_->ids.back() + ": " + message;
        log_.add("value", CheckSeverity::Error, message, at, currentIndex(), currentId());
    }
}

std::int64_t MzmlCheck::valueOffset(const ValueFault& f, std::string& element) const {
    // The item's start tag is the default place reported.
    const std::int64_t item = item_kind_->offsets.back();
    element = "<" + std::string(item_kind_->what) + ">";
    if (f.place == ValueFault::Id) return item;
    std::uint8_t parent;
    // Maps the fault's place to the place recorded with the terms; Id was handled above, and the
    // default stands for isolationWindow.
    switch (f.place) {
    case ValueFault::Spectrum: parent = kSpectrum; break;
    case ValueFault::Scan: parent = kScan; break;
    case ValueFault::Activation: parent = kActivation; break;
    case ValueFault::SelectedIon: parent = kSelectedIon; break;
    default: parent = kIsolationWindow; break;
    }
    // The term as it stood in the item, else (a referenced group's) the item itself.
    const TermAt* found = nullptr;
    // Two passes: first term, value and parent must all match, then any parent will do. With no
    // match the value came through a referenced group, and the item is reported.
    for (std::size_t k = 0; k < termCount_ && !found; ++k)
        if (terms_[k].term == f.term && terms_[k].value == f.value && terms_[k].parent == parent) found = &terms_[k];
    for (std::size_t k = 0; k < termCount_ && !found; ++k)
        if (terms_[k].term == f.term && terms_[k].value == f.value) found = &terms_[k];
    if (!found) {
        element += ", through a referenced param group,";
        return item;
    }
    element = found->parent == kOther ? "<cvParam>"s : "<cvParam> of <"s + kPlaceNames[found->parent] + ">";
    return found->offset;
}

void MzmlCheck::indexEntry(const std::string& text) {
    Items& items = *indexOf_;
    // Entries are numbered in order within their index, and entry k is held against item k.
    const std::size_t k = items.indexEntries++;
    log_.count("index entries");
    const StoredOffset offset = StoredOffset::read(text);
    const std::string where = "index entry " + std::to_string(k) + " (" + offsetIdRef_ + ") of the " + items.what + " index";
    const std::int64_t spectrumIndex = &items == &spectra_ ? static_cast<std::int64_t>(k) : -1;
    // An entry past the recorded items cannot be placed, so only the offset tag and its idRef are
    // reported.
    if (k >= items.offsets.size()) {
        log_.add("index-entry", CheckSeverity::Error, where + ": the document holds only " +
                 std::to_string(items.offsets.size()) + " " + items.what + " elements", offsetTag_, -1, offsetIdRef_);
        return;
    }
    const std::string& id = items.ids[k];
    const std::int64_t element = items.offsets[k];
    // The order of tests: not a number, then wrong id, then too large, then where the offset
    // lands.
    if (offset.kind == StoredOffset::NotANumber) {
        log_.add("index-entry", CheckSeverity::Error, where + ": the offset \"" + text + "\" is not a number", offsetTag_,
                 spectrumIndex, id);
    } else if (offsetIdRef_ != id) {
        log_.add("index-entry", CheckSeverity::Error,
                 where + " names another element than the " + items.what + " at that position, \"" + id + "\"",
                 offsetTag_, spectrumIndex, id);
    } else if (offset.kind == StoredOffset::Huge) {
        log_.add("index-entry", CheckSeverity::Error,
                 where + " gives offset " + text + ", beyond the end of any file; the element begins at " +
                     std::to_string(element),
                 offsetTag_, spectrumIndex, id);
    } else {
        // Example: an element at 500 whose blanks begin at 496 with a stored offset of 498 lands
        // Early, two bytes before it.
        switch (landing(offset.value, element, items.blankFrom[k])) {
        case Landing::Exact: break;
        case Landing::Early:
            log_.add("index-entry", CheckSeverity::Warning,
                     where + " gives offset " + std::to_string(offset.value) + ", " +
                         bytesText(element - offset.value) + " before the element at " + std::to_string(element) +
                         ", in the blanks before it: readers that seek exactly fail there",
                     offsetTag_, spectrumIndex, id);
            break;
        case Landing::Elsewhere:
            log_.add("index-entry", CheckSeverity::Error,
                     where + " gives offset " + std::to_string(offset.value) + ", but the element begins at " +
                         std::to_string(element),
                     offsetTag_, spectrumIndex, id);
            break;
        }
    }
}

// The text was kept by characters; its position says where to report.
void MzmlCheck::indexListOffset(std::int64_t contentBytes) {
    reportIndexOffset(log_, "indexListOffset", "indexList", indexListOffsetText_, indexListOffsetAt_,
                      indexListPosition_, indexListBlankFrom_, contentBytes);
}

void MzmlCheck::countItems(const Items& items) {
    const auto present = static_cast<std::int64_t>(items.offsets.size());
    // A chromatogram list without a count is not reported.
    if (items.declared >= 0 && items.declared != present)
        log_.add("count", CheckSeverity::Error,
                 "the " + std::string(items.what) + " list declares " + std::to_string(items.declared) +
                     " elements but holds " + std::to_string(present),
                 items.listOffset);
    else if (items.declared < 0 && &items == &spectra_)
        log_.add("count", CheckSeverity::Warning,
                 "the spectrum list declares no count: readers see it as empty, though it holds " +
                     std::to_string(present) + " spectra",
                 items.listOffset);
}

void MzmlCheck::finish(const std::string& digest, bool xmlComplete, std::int64_t contentBytes) {
    // References still pending, because <run> never came, are checked here.
    for (const PendingRef& ref : headerRefs_) checkReference(ref);
    headerRefs_.clear();
    for (const PendingRef& ref : precursorRefs_) {
        log_.count("references");
        // Each precursor reference kept during the parse is counted, and reported if no spectrum
        // has the id.
        if (!spectra_.byId.count(ref.id))
            log_.add("precursor-ref", CheckSeverity::Warning,
                     "the precursor names the spectrum \"" + ref.id + "\", which the document does not hold", ref.offset,
                     ref.spectrumIndex, ref.spectrumId);
    }
    // The indexListOffset is checked only when its text was seen.
    if (indexListOffsetAt_ >= 0) indexListOffset(contentBytes);
    if (!xmlComplete) return;  // what the index and checksum would say is moot
    if (indexed_) {
        for (Items* items : {&spectra_, &chromatograms_}) {
            // An empty list needs no index.
            if (items->offsets.empty()) continue;
            if (!items->indexSeen)
                log_.add("index-missing", CheckSeverity::Error,
                         "the trailing index has no " + std::string(items->what) + " index for the " +
                             std::to_string(items->offsets.size()) + " " + items->what + " elements",
                         indexListPosition_);
            else if (items->indexEntries < items->offsets.size())
                log_.add("index-missing", CheckSeverity::Error,
                         "the " + std::string(items->what) + " index lists " + std::to_string(items->indexEntries) +
                             " of the " + std::to_string(items->offsets.size()) + " elements",
                         indexListPosition_);
        }
        if (!indexListOffsetSeen_)
            log_.add("index-offset", CheckSeverity::Error,
                     "the indexedmzML has no indexListOffset" +
                         (indexListPosition_ < 0 ? " and no indexList"s
                                                 : " (its indexList begins at " + std::to_string(indexListPosition_) + ")"),
                     -1);
        if (!fileChecksumSeen_) {
            log_.add("file-checksum", CheckSeverity::Warning, "the indexedmzML has no fileChecksum", -1);
        } else {
            std::string stored = fileChecksum_;
            std::transform(stored.begin(), stored.end(), stored.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            log_.count("checksums");
            // A stored value made only of zeros, or empty, counts as a placeholder. Otherwise the
            // lower-cased value is compared with digest, and an empty digest means the checksum
            // could not be taken.
            if (stored.find_first_not_of('0') == std::string::npos)
                log_.add("file-checksum", CheckSeverity::Warning,
                         "the fileChecksum is a placeholder (\"" + fileChecksum_ + "\"): nothing to verify", fileChecksumOffset_);
            else if (digest.empty())
                log_.add("file-checksum", CheckSeverity::Error,
                         "the fileChecksum at byte " + std::to_string(fileChecksumOffset_) +
                             " could not be verified: its tag is not written \"<fileChecksum>\", up to which the checksum is taken",
                         fileChecksumOffset_);
            else if (stored != digest)
                log_.add("file-checksum", CheckSeverity::Error,
                         "the fileChecksum says " + fileChecksum_ + ", but the content up to it hashes to " + digest,
                         fileChecksumOffset_);
        }
    }
}

}  // namespace summary
}  // namespace kavro
