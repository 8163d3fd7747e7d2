/*
 * Checks an mzXML document as one SAX handler: each scan's events go through the reader's own scan
 * handler via route_, and a failure ends only that scan. The peaks are also decoded here, to
 * compare the values they hold with the scan's peaksCount. Scan numbers go into scanOfNum_ as
 * scans are met, for the duplicate check and for the trailing index entries, which are looked up
 * there. finish must be called after the parse; it ends an open scan and checks the indexOffset,
 * the declared scan count and the stored sha1.
 */
#include "summary/check/MzxmlCheck.hpp"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "summary/check/HandledFailure.hpp"
#include "summary/check/StoredOffset.hpp"
#include "summary/check/ValueCheck.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

using std::string_view_literals::operator""sv;

namespace {

// The id format the reader gives mzXML spectra.
constexpr cv::CVID kNativeIdFormat = cv::MS_scan_number_only_nativeID_format;

// A whole decimal number, or -1.
std::int64_t wholeNumber(std::string_view text) {
    // Empty text, a sign, a blank or more than 18 digits gives -1; 18 digits keep v below 10^18,
    // so it cannot overflow. "042" gives 42.
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

MzxmlCheck::MzxmlCheck(CheckLog& log, const CheckedContent* content) : log_(log), content_(content) {}

std::int64_t MzxmlCheck::markupEnd(const std::string& endTag, stream_offset position) {
    // With content, this is the content's own position after the markup just read. Without it, an
    // end tag "</name>" is name plus 3 bytes from its '<' ("</scan>" at 100 gives 107), and a
    // start tag (empty endTag) gives -1.
    if (content_) return content_->position();
    return endTag.empty() ? -1 : position + static_cast<std::int64_t>(endTag.size()) + 3;
}

std::int64_t MzxmlCheck::blanksBefore(stream_offset position) const {
    // The content's answer when it knows one, else where the last markup ended (-1 after text or a
    // start tag without content).
    const std::int64_t held = content_ ? content_->blanksBefore(position) : -1;
    return held >= 0 ? held : afterMarkup_;
}

MzxmlCheck::Status MzxmlCheck::startElement(const std::string& name, const Attributes& attributes, stream_offset position) {
    // A scan start is routed by beginScan itself, after the reader's handler for it is set up. The
    // other elements inside a scan are routed here, and each precursorMz position is recorded so
    // that a value fault of the n-th precursor can be placed there.
    if (name == "scan"sv) {
        beginScan(attributes, position);
    } else if (inScan_) {
        if (name == "precursorMz"sv) precursorOffsets_.push_back(position);
        try {
            route_.startElement(name, attributes, position);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            scanFailed(e, position);
        }
    }
    // Not chained to the scan branch: a <peaks> inside a scan is routed to the reader above and
    // also checked here.
    if (name == "peaks"sv) {
        beginPeaks(attributes, position);
    } else if (name == "msRun"sv) {
        msRunOffset_ = position;
        // If scanCount is absent or not a whole number, declared_ is -1 and the count check in
        // finish is skipped.
        declared_ = attributes.contains("scanCount") ? wholeNumber(attributes.value("scanCount")) : -1;
    } else if (name == "index"sv) {
        // Offsets count only inside an index named "scan". The position and blanks of the first
        // <index> alone are kept for the indexOffset check.
        inIndex_ = attributes.value("name") == "scan"sv;
        if (indexPosition_ < 0) {
            indexPosition_ = position;
            indexBlankFrom_ = blanksBefore(position);
        }
    } else if (name == "offset"sv && inIndex_) {
        offsetId_.assign(attributes.value("id"));
        offsetTag_ = position;
        inOffset_ = true;
    } else if (name == "indexOffset"sv) {
        inIndexOffset_ = true;
        indexOffsetAt_ = position;
    } else if (name == "sha1"sv) {
        // sha1Seen_ stays set even when the text is empty; finish verifies only a non-empty one.
        inSha1_ = sha1Seen_ = true;
        sha1Offset_ = position;
    }
    afterMarkup_ = markupEnd(std::string(), position);
    return Status::Ok;
}

void MzxmlCheck::beginScan(const Attributes& attributes, stream_offset position) {
    // A nested scan ends the one around it, as for readers.
    if (inScan_) endScan();  // a nested scan ends the one around it, as for readers
    // scanIndex_ is the zero-based position of the scan, and scans_ is the count so far.
    scanIndex_ = scans_++;
    scanOffset_ = position;
    num_.assign(attributes.value("num"));
    const std::int64_t peaks = wholeNumber(attributes.value("peaksCount"));
    // A missing or non-numeric peaksCount counts as 0, so no length or type faults are reported
    // for that scan's peaks.
    peaksCount_ = peaks < 0 ? 0 : static_cast<std::size_t>(peaks);
    numIsNumber_ = wholeNumber(num_) >= 0;
    // Only numeric numbers enter scanOfNum_. emplace keeps the first scan with a number, so the
    // duplicate message names that first scan's byte.
    if (!numIsNumber_)
        log_.add("scan-number", CheckSeverity::Error, "the scan number is not a number: \"" + num_ + "\"", position,
                 scanIndex_, num_);
    else if (!scanOfNum_.emplace(num_, ScanAt{position, blanksBefore(position)}).second)
        log_.add("duplicate-id", CheckSeverity::Error,
                 "the scan number " + num_ + " is used before, by the scan at byte " +
                     std::to_string(scanOfNum_[num_].offset),
                 position, scanIndex_, num_);
    log_.count("spectra");

    spectrum_ = msdata::Spectrum();
    spectrum_.index = static_cast<std::size_t>(scanIndex_);
    precursorOffsets_.clear();
    // Each scan gets a fresh Spectrum and a freshly built reader handler. The route starts on it
    // before the scan start tag is passed on.
    scanHandler_.emplace(header_, spectrum_, false, kNativeIdFormat, decoders_, scratch_);
    route_.start(&*scanHandler_);
    inScan_ = true;
    try {
        route_.startElement("scan", attributes, position);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        scanFailed(e, position);
    }
}

void MzxmlCheck::scanFailed(const std::exception& e, stream_offset position) {
    // The route is stopped before the failure is logged. inScan_ stays set, so endScan still runs
    // at </scan>.
    route_.stop();
    std::string message = "scan " + num_ + " (at byte " + std::to_string(scanOffset_) + "): " + e.what();
    // A bad_lexical_cast is the exception being handled when a numeric attribute fails to convert,
    // so a hint is added.
    if (handlingA<boost::bad_lexical_cast>())
        message += " (an attribute of the scan or its precursor is no number the reader takes)";
    log_.add("spectrum-read", CheckSeverity::Error, message, handledOffset(position), scanIndex_, num_);
}

void MzxmlCheck::endScan() {
    route_.stop();
    inScan_ = false;
    for (const ValueFault& f : spectrumValueFaults(spectrum_, kNativeIdFormat)) {
        // A bad id is not reported again when the scan number was already reported as not a
        // number.
        if (f.place == ValueFault::Id && !numIsNumber_) continue;  // reported as the scan number
        // A selected-ion fault of precursor 1 with two <precursorMz> recorded is placed at the
        // second one's byte. Without a recorded one, it is placed at the scan.
        const bool inPrecursor = f.place == ValueFault::SelectedIon && f.precursor < precursorOffsets_.size();
        const std::int64_t at = inPrecursor ? precursorOffsets_[f.precursor] : scanOffset_;
        log_.add("value", CheckSeverity::Error,
                 f.describe() + " (" + (inPrecursor ? "<precursorMz>" : "<scan>") + " at byte " + std::to_string(at) +
                     ") is no " + (f.whole ? "whole number" : "number") + " that readers take; they fail with \"" +
                     f.error + "\"",
                 at, scanIndex_, num_);
    }
}

void MzxmlCheck::beginPeaks(const Attributes& attributes, stream_offset position) {
    // The attributes as the reader takes them: it refuses what it does not know when it
    // decodes peaks, which it does when the scan declares some.
    peaksDecodable_ = true;
    // A throwaway HandlerPeaks tries the attributes as the reader would. Its failure marks the
    // peaks undecodable, but it is reported only when the scan declares peaks.
    try {
        msdata::mzxml::HandlerPeaks reader(decoders_, scratch_);
        reader.spectrum = &spectrum_;
        reader.startElement("peaks", attributes, position);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        peaksDecodable_ = false;
        if (peaksCount_ != 0)
            log_.add("array-type", CheckSeverity::Error, "scan " + num_ + ": " + e.what(), handledOffset(position),
                     scanIndex_, num_);
    }
    // Decoding uses the precision ("64", else 32 bits) and compression ("zlib", else none), with
    // big-endian byte order in every case.
    config_ = msdata::BinaryDataEncoder::Config();
    config_.precision = attributes.value("precision") == "64"sv ? msdata::BinaryDataEncoder::Precision_64
                                                                 : msdata::BinaryDataEncoder::Precision_32;
    config_.byteOrder = msdata::BinaryDataEncoder::ByteOrder_BigEndian;
    config_.compression = attributes.value("compressionType") == "zlib"sv ? msdata::BinaryDataEncoder::Compression_Zlib
                                                                            : msdata::BinaryDataEncoder::Compression_None;
    inPeaks_ = true;
    peaksText_ = false;
    unlimitedCharacters = true;
}

MzxmlCheck::Status MzxmlCheck::endElement(const std::string& name, stream_offset position) {
    if (inScan_) {
        try {
            // The end tag reaches the reader before endScan, so the value checks see the spectrum
            // as the reader finished it.
            route_.endElement(name, position);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            scanFailed(e, position);
        }
        if (name == "scan"sv) endScan();
    }
    if (name == "peaks"sv) {
        // Empty peaks are a fault only if the scan declares a nonzero peaksCount.
        if (!peaksText_ && peaksCount_ != 0)
            log_.add("array-length", CheckSeverity::Error,
                     "the peaks are empty but the scan declares " + std::to_string(peaksCount_), position, scanIndex_, num_);
        inPeaks_ = false;
        unlimitedCharacters = false;
    } else if (name == "index"sv) {
        inIndex_ = false;
    } else if (name == "offset"sv) {
        inOffset_ = false;
    } else if (name == "indexOffset"sv) {
        inIndexOffset_ = false;
    } else if (name == "sha1"sv) {
        inSha1_ = false;
    }
    afterMarkup_ = markupEnd(name, position);
    return Status::Ok;
}

MzxmlCheck::Status MzxmlCheck::characters(const std::string& text, stream_offset position) {
    // Text clears afterMarkup_, so blanks are not reported before an element that follows text
    // unless content knows them.
    afterMarkup_ = -1;
    if (inScan_) {
        try {
            route_.characters(text, position);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            scanFailed(e, position);
        }
    }
    if (inPeaks_) {
        peaksText(text, position);
    } else if (inOffset_) {
        indexEntry(text, position);
    } else if (inIndexOffset_) {
        // Only the last chunk of text is kept, and its position replaces the tag's.
        indexOffsetText_ = text;
        indexOffsetAt_ = position;
    } else if (inSha1_) {
        sha1_ = text;
    }
    return Status::Ok;
}

void MzxmlCheck::peaksText(const std::string& text, stream_offset position) {
    peaksText_ = true;
    log_.count("binary arrays");
    if (!peaksDecodable_) return;
    try {
        // The peaks are m/z and intensity pairs, so peaksCount 3 expects 6 decoded values; any
        // other count is reported.
        msdata::BinaryDataEncoder(config_).decode(text, values_, 2 * peaksCount_);
        if (values_.size() != 2 * peaksCount_)
            log_.add("array-length", CheckSeverity::Error,
                     "the peaks hold " + std::to_string(values_.size()) + " values, but the scan declares " +
                         std::to_string(peaksCount_) + " peaks",
                     position, scanIndex_, num_);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        const std::string_view m = e.what();
        // The fault category comes from the decoder's message: one that mentions base64 is a
        // base64 fault, anything else an array-decode fault.
        log_.add(m.find("base64") != std::string_view::npos ? "base64" : "array-decode", CheckSeverity::Error,
                 "scan " + num_ + ": " + e.what(), position, scanIndex_, num_);
    }
    // values_ is reused for the next peaks.
    values_.clear();
}

void MzxmlCheck::indexEntry(const std::string& text, stream_offset position) {
    log_.count("index entries");
    const StoredOffset offset = StoredOffset::read(text);
    const std::string where = "the index entry of scan " + offsetId_;
    // scanOfNum_ holds only scans already read with numeric numbers. An entry for any other number
    // is reported as not held.
    const auto found = scanOfNum_.find(offsetId_);
    if (found == scanOfNum_.end()) {
        log_.add("index-entry", CheckSeverity::Error,
                 "the index names the scan " + offsetId_ + ", which the file does not hold (it holds " +
                     std::to_string(scans_) + " scans)",
                 position, -1, offsetId_);
        return;
    }
    const ScanAt scan = found->second;
    if (offset.kind == StoredOffset::NotANumber) {
        log_.add("index-entry", CheckSeverity::Error, where + " gives \"" + text + "\", which is not a number", position,
                 -1, offsetId_);
    } else if (offset.kind == StoredOffset::Huge) {
        log_.add("index-entry", CheckSeverity::Error,
                 where + " gives offset " + text + ", beyond the end of any file; the scan begins at " +
                     std::to_string(scan.offset),
                 position, -1, offsetId_);
    } else {
        // landing compares the stored offset with the scan's '<' and the start of the blanks
        // before it. An offset inside those blanks is only a warning.
        switch (landing(offset.value, scan.offset, scan.blankFrom)) {
        case Landing::Exact: break;
        case Landing::Early:
            log_.add("index-entry", CheckSeverity::Warning,
                     where + " gives offset " + text + ", " + bytesText(scan.offset - offset.value) +
                         " before the scan at " + std::to_string(scan.offset) +
                         ", in the blanks before it: readers that seek exactly fail there",
                     position, -1, offsetId_);
            break;
        case Landing::Elsewhere:
            log_.add("index-entry", CheckSeverity::Error,
                     "the index gives scan " + offsetId_ + " the offset " + text + ", but it begins at " +
                         std::to_string(scan.offset),
                     position, -1, offsetId_);
            break;
        }
    }
}

void MzxmlCheck::indexOffset(std::int64_t contentBytes) {
    const StoredOffset offset = StoredOffset::read(indexOffsetText_);
    // An offset of 0 with no <index> element means the file has no index, so nothing is reported.
    if (offset.kind == StoredOffset::Number && offset.value == 0 && indexPosition_ < 0) return;  // 0: no index
    reportIndexOffset(log_, "indexOffset", "index", indexOffsetText_, indexOffsetAt_, indexPosition_, indexBlankFrom_,
                      contentBytes);
}

void MzxmlCheck::finish(const std::string& digest, bool xmlComplete, std::int64_t contentBytes) {
    if (inScan_) endScan();
    // The indexOffset is checked even when the parse broke off. The count and checksum checks need
    // the whole document.
    if (indexOffsetAt_ >= 0) indexOffset(contentBytes);
    if (!xmlComplete) return;
    if (declared_ >= 0 && declared_ != scans_)
        log_.add("count", CheckSeverity::Error,
                 "the msRun declares " + std::to_string(declared_) + " scans but holds " + std::to_string(scans_),
                 msRunOffset_);
    if (sha1Seen_ && !sha1_.empty()) {
        std::string stored = sha1_;
        // The stored sha1 is lowercased before it is compared with digest, which is used as given.
        std::transform(stored.begin(), stored.end(), stored.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        log_.count("checksums");
        // An empty digest means the content has no "<sha1>" tag up to which it could be hashed.
        if (digest.empty())
            log_.add("file-checksum", CheckSeverity::Error,
                     "the sha1 at byte " + std::to_string(sha1Offset_) +
                         " could not be verified: its tag is not written \"<sha1>\", up to which the checksum is taken",
                     sha1Offset_);
        else if (stored != digest)
            log_.add("file-checksum", CheckSeverity::Error,
                     "the sha1 says " + sha1_ + ", but the content up to it hashes to " + digest, sha1Offset_);
    }
}

}  // namespace summary
}  // namespace kavro
