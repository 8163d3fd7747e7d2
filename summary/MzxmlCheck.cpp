/*
 * Checks an mzXML document while the SAX parser walks it, logging each problem with its stream
 * position and, where it applies, the scan's ordinal and number. startElement records state for
 * the element just opened: the scan's number and peaksCount, the peaks encoding, and where msRun
 * and the first index begin. It also sets flags that route the next text to characters(), and
 * endElement clears them. characters() decodes peaks, compares index entries with the offsets
 * recorded per scan number, and keeps the sha1 text. finish() runs after the parse and compares
 * the msRun scanCount and the stored sha1.
 */
#include "summary/MzxmlCheck.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "util/errors.hpp"

namespace kavro {
namespace summary {

using std::string_view_literals::operator""sv;

namespace {

// A whole decimal number, or -1.
std::int64_t wholeNumber(std::string_view text) {
    // Signs, spaces and empty text all give -1. At most 18 digits are taken, so v * 10 cannot
    // overflow: 18 nines stay below the int64 limit of about 9.22e18.
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

MzxmlCheck::Status MzxmlCheck::startElement(const std::string& name, const Attributes& attributes, stream_offset position) {
    if (name == "scan"sv) {
        // Every scan start counts, nested ones included, so scanIndex_ is the 0-based ordinal in
        // document order, and scans_ is what finish() compares with scanCount.
        scanIndex_ = scans_++;
        num_.assign(attributes.value("num"));
        const std::int64_t peaks = wholeNumber(attributes.value("peaksCount"));
        // A missing or non-numeric peaksCount counts as 0 peaks, so any values found later are
        // reported as a length mismatch.
        peaksCount_ = peaks < 0 ? 0 : static_cast<std::size_t>(peaks);
        // A non-numeric number is kept in num_ for messages but never enters offsetOfNum_, so an
        // index entry naming it reads as a missing scan. For a duplicate, emplace keeps the first
        // scan's offset.
        if (wholeNumber(num_) < 0)
            log_.add("scan-number", CheckSeverity::Error, "the scan number is not a number: \"" + num_ + "\"", position,
                     scanIndex_, num_);
        else if (!offsetOfNum_.emplace(num_, position).second)
            log_.add("duplicate-id", CheckSeverity::Error, "the scan number " + num_ + " is used before", position,
                     scanIndex_, num_);
        log_.count("spectra");
        return Status::Ok;
    }
    if (name == "peaks"sv) {
        // Resetting first means no field carries over from the previous peaks element. Any
        // precision but "64" gives 32-bit, any byteOrder but "little" gives big-endian, and any
        // compressionType but "zlib" gives none.
        config_ = msdata::BinaryDataEncoder::Config();
        config_.precision = attributes.value("precision") == "64"sv ? msdata::BinaryDataEncoder::Precision_64
                                                                     : msdata::BinaryDataEncoder::Precision_32;
        config_.byteOrder = attributes.value("byteOrder") == "little"sv ? msdata::BinaryDataEncoder::ByteOrder_LittleEndian
                                                                          : msdata::BinaryDataEncoder::ByteOrder_BigEndian;
        config_.compression = attributes.value("compressionType") == "zlib"sv ? msdata::BinaryDataEncoder::Compression_Zlib
                                                                                : msdata::BinaryDataEncoder::Compression_None;
        inPeaks_ = true;
        // Only characters() sets this, so endElement can tell a peaks element that had no text at
        // all.
        peaksText_ = false;
        unlimitedCharacters = true;
        return Status::Ok;
    }
    if (name == "msRun"sv) {
        msRunOffset_ = position;
        // An absent scanCount and a non-numeric one both give -1, and finish() then skips the
        // count check.
        declared_ = attributes.contains("scanCount") ? wholeNumber(attributes.value("scanCount")) : -1;
        return Status::Ok;
    }
    if (name == "index"sv) {
        // Offset entries are read only inside an index named "scan". indexOffset_ keeps the first
        // index of any name.
        inIndex_ = attributes.value("name") == "scan"sv;
        if (indexOffset_ < 0) indexOffset_ = position;
        return Status::Ok;
    }
    if (name == "offset"sv && inIndex_) {
        offsetId_.assign(attributes.value("id"));
        inOffset_ = true;
        return Status::Ok;
    }
    if (name == "indexOffset"sv) {
        inIndexOffset_ = indexOffsetSeen_ = true;
        return Status::Ok;
    }
    if (name == "sha1"sv) {
        inSha1_ = sha1Seen_ = true;
        // This is the position reported for both checksum errors in finish().
        sha1Offset_ = position;
    }
    return Status::Ok;
}

MzxmlCheck::Status MzxmlCheck::endElement(const std::string& name, stream_offset position) {
    if (name == "peaks"sv) {
        // An empty or self-closed peaks element gets no characters call. With peaksCount="3" and
        // <peaks/>, this reports that the scan declares 3.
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
    return Status::Ok;
}

MzxmlCheck::Status MzxmlCheck::characters(const std::string& text, stream_offset position) {
    // Each peak is a pair of values, so a scan with peaksCount 100 must decode to exactly 200
    // values.
    if (inPeaks_) {
        peaksText_ = true;
        log_.count("binary arrays");
        try {
            msdata::BinaryDataEncoder(config_).decode(text, values_, 2 * peaksCount_);
            if (values_.size() != 2 * peaksCount_)
                log_.add("array-length", CheckSeverity::Error,
                         "the peaks hold " + std::to_string(values_.size()) + " values, but the scan declares " +
                             std::to_string(peaksCount_) + " peaks",
                         position, scanIndex_, num_);
        } catch (const std::bad_alloc&) {
            // Running out of memory ends the whole check instead of being logged as a fault of the
            // file.
            throw;
        } catch (const std::exception& e) {
            // Any other decoding failure is logged as "base64" when its message mentions base64,
            // and as "array-decode" otherwise.
            const std::string_view m = e.what();
            log_.add(m.find("base64") != std::string_view::npos ? "base64" : "array-decode", CheckSeverity::Error, e.what(),
                     position, scanIndex_, num_);
        }
        // This empties the vector so the next peaks element is counted from zero.
        values_.clear();
        return Status::Ok;
    }
    if (inOffset_) {
        log_.count("index entries");
        // Non-numeric offset text becomes -1 and is compared as such.
        const std::int64_t offset = wholeNumber(text);
        // Keys are the scan numbers as written, so "07" and "7" name different scans.
        const auto found = offsetOfNum_.find(offsetId_);
        if (found == offsetOfNum_.end())
            log_.add("index-entry", CheckSeverity::Error, "the index names the scan " + offsetId_ + ", which the file does not hold",
                     position, -1, offsetId_);
        else if (offset != found->second)
            log_.add("index-entry", CheckSeverity::Error,
                     "the index gives scan " + offsetId_ + " the offset " + text + ", but it begins at " +
                         std::to_string(found->second),
                     position, -1, offsetId_);
        return Status::Ok;
    }
    if (inIndexOffset_) {
        // 0 says there is no index.
        const std::int64_t offset = wholeNumber(text);
        // The value passes when it equals where the first index began, or when it is 0 and no
        // index was seen. With an index at 1234, the value 0 fails and the message says it begins
        // at 1234.
        if (offset != indexOffset_ && !(offset == 0 && indexOffset_ < 0))
            log_.add("index-offset", CheckSeverity::Error,
                     "the indexOffset gives " + text + ", but the index begins at " + std::to_string(indexOffset_), position);
        return Status::Ok;
    }
    // Each text callback replaces the last, so the final one is kept.
    if (inSha1_) sha1_ = text;
    return Status::Ok;
}

void MzxmlCheck::finish(const std::string& digest, bool xmlComplete) {
    // For an incomplete document both checks are skipped, since a truncated file would fail them
    // anyway.
    if (!xmlComplete) return;
    // For example, scanCount="10" with nine scan elements, nested ones counted, is reported at the
    // msRun position.
    if (declared_ >= 0 && declared_ != scans_)
        log_.add("count", CheckSeverity::Error,
                 "the msRun declares " + std::to_string(declared_) + " scans but holds " + std::to_string(scans_),
                 msRunOffset_);
    if (sha1Seen_ && !sha1_.empty()) {
        // Only the stored text is lowercased, so an uppercase hex sha1 still matches; digest is
        // compared exactly as given.
        std::string stored = sha1_;
        std::transform(stored.begin(), stored.end(), stored.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        log_.count("checksums");
        // An empty digest means none was computed, which is reported as unverifiable rather than
        // as a mismatch.
        if (digest.empty())
            log_.add("file-checksum", CheckSeverity::Error, "the sha1 could not be verified", sha1Offset_);
        else if (stored != digest)
            log_.add("file-checksum", CheckSeverity::Error,
                     "the sha1 says " + sha1_ + ", but the content up to it hashes to " + digest, sha1Offset_);
    }
}

}  // namespace summary
}  // namespace kavro
