#include "msdata/mgf/Parser_MGF.hpp"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <stdexcept>
#include <string>

#include <boost/lexical_cast.hpp>

#include "data/Conversions.hpp"
#include "msdata/mgf/PeakLine.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

const char kBeginIons[] = "BEGIN IONS";
const std::size_t kBeginIonsLength = sizeof kBeginIons - 1;
const char kEndIons[] = "END IONS";
const std::size_t kEndIonsLength = sizeof kEndIons - 1;
const char kScans[] = "SCANS=";
const std::size_t kScansLength = sizeof kScans - 1;

const std::size_t kIndexChunk = 1 << 20;          // bytes read per call while indexing
const std::size_t kIndexCarry = 64;               // longest unfinished line moved to the next chunk
const std::size_t kBlockChunkDefault = 64 << 10;  // first read of a block of unknown length
const std::size_t kBlockChunkMax = 4 << 20;       // largest single read of a block
const std::size_t kScratchKeep = 4 << 20;         // block buffer kept between calls up to this size
const std::size_t kQuoteMax = 80;                 // bytes of a faulty line quoted in its message

using util::malformed_data_error;

// "line N, offset M": where every message about one line places it.
std::string place(std::uint64_t lineNumber, std::int64_t offset) {
    return "line " + std::to_string(lineNumber) + ", offset " + std::to_string(offset);
}

// The line as a message quotes it: its first kQuoteMax bytes, each control byte as \xHH
// (a NUL would end the message, and the others hide what is wrong); other bytes, text in
// any encoding, stay as they are.
std::string quoted(const char* first, const char* last) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    const char* stop = last - first > static_cast<std::ptrdiff_t>(kQuoteMax) ? first + kQuoteMax : last;
    for (const char* p = first; p != stop; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    if (stop != last) out += "...";
    return out;
}

[[noreturn, gnu::cold, gnu::noinline]] void throwBadLine(const char* first, const char* last, std::uint64_t lineNumber,
                                                         std::int64_t offset) {
    throw malformed_data_error("[SpectrumList_MGF::parseSpectrum] Error parsing " + place(lineNumber, offset) + ": " +
                                   quoted(first, last) + "\n",
                               offset);
}

[[noreturn, gnu::cold, gnu::noinline]] void throwLongLine(const char* where, std::uint64_t lineNumber,
                                                          std::int64_t offset) {
    throw malformed_data_error(std::string(where) + " Line longer than " + std::to_string(Parser_MGF::kMaxLineLength) +
                                   " bytes at " + place(lineNumber, offset) + "\n",
                               offset);
}

inline bool beginsWith(const char* line, std::size_t length, const char* tag, std::size_t tagLength) {
    return length >= tagLength && std::memcmp(line, tag, tagLength) == 0;
}

// Lines that begin with one of these are comments, in the header and among the peaks.
inline bool isComment(char c) { return c == '#' || c == ';' || c == '!' || c == '/'; }

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const char* first, const char* last) {
    while (first != last && isSpace(*first)) ++first;
    while (last != first && isSpace(last[-1])) --last;
    return std::string(first, last);
}

inline bool isChargeTrim(char c) { return c == '+' || c == '-' || c == ' ' || c == '\t' || c == '\r'; }

std::string chargeText(const char* first, const char* last) {
    while (first != last && isChargeTrim(*first)) ++first;
    while (last != first && isChargeTrim(last[-1])) --last;
    return std::string(first, last);
}

// Running summaries of one spectrum's peaks.
struct PeakSummary {
    double lowestMz = DBL_MAX;
    double highestMz = 0;
    double totalIonCurrent = 0;
    double basePeakMz = 0;
    double basePeakIntensity = 0;
    std::size_t count = 0;

    void add(double mz, double intensity) {
        totalIonCurrent += intensity;
        if (intensity > basePeakIntensity) {
            basePeakMz = mz;
            basePeakIntensity = intensity;
        }
        if (mz < lowestMz) lowestMz = mz;
        if (mz > highestMz) highestMz = mz;
        ++count;
    }
};

// Where the header lines of one spectrum go.
struct HeaderTarget {
    Spectrum& spectrum;
    Scan& scan;
    SelectedIon& selectedIon;
};

// Reads a KEY=value line into target; false (nothing read) when the line has no "=",
// which ends the header; comment lines are passed over. Keys other than TITLE, PEPMASS,
// CHARGE, RTINSECONDS and SCANS become user parameters of the spectrum (name the key as
// written, value the value trimmed). A value that is no number throws malformed_data_error
// naming the line's number and offset.
bool headerLine(const char* line, const char* lineEnd, std::uint64_t lineNumber, std::int64_t lineOffset,
                HeaderTarget& target) {
    if (line != lineEnd && isComment(*line)) return true;
    const char* eq = static_cast<const char*>(std::memchr(line, '=', static_cast<std::size_t>(lineEnd - line)));
    if (!eq) return false;
    const std::size_t keyLength = static_cast<std::size_t>(eq - line);
    const char* value = eq + 1;
    try {
        if (keyLength == 5 && std::memcmp(line, "TITLE", 5) == 0) {
            target.spectrum.set(cv::MS_spectrum_title, trimmed(value, lineEnd));
        } else if (keyLength == 7 && std::memcmp(line, "PEPMASS", 7) == 0) {
            std::string text = trimmed(value, lineEnd);
            std::string::size_type blank = text.find(' ');
            if (blank == std::string::npos) {
                target.selectedIon.set(cv::MS_selected_ion_m_z, data::toDouble(text), cv::MS_m_z);
            } else {
                double mz = data::toDouble(text.substr(0, blank));
                double intensity = data::toDouble(text.substr(blank + 1));
                target.selectedIon.set(cv::MS_selected_ion_m_z, mz, cv::MS_m_z);
                target.selectedIon.set(cv::MS_peak_intensity, intensity, cv::MS_number_of_counts);
                // A third field is the charge ("983.6 1234 2+"); a CHARGE line states it instead.
                const std::string::size_type start = text.find_first_not_of(" \t", blank);
                const std::string::size_type third = text.find_first_of(" \t", start);
                if (third != std::string::npos && !target.selectedIon.hasCVParam(cv::MS_charge_state)) {
                    const std::string charge = chargeText(text.data() + third, text.data() + text.size());
                    if (!charge.empty()) target.selectedIon.set(cv::MS_charge_state, data::toInt(charge));
                }
            }
        } else if (keyLength == 6 && std::memcmp(line, "CHARGE", 6) == 0) {
            target.selectedIon.set(cv::MS_charge_state, data::toInt(chargeText(value, lineEnd)));
        } else if (keyLength == 11 && std::memcmp(line, "RTINSECONDS", 11) == 0) {
            target.scan.set(cv::MS_scan_start_time, data::toDouble(trimmed(value, lineEnd)), cv::UO_second);
        } else if (keyLength == kScansLength - 1 && std::memcmp(line, kScans, kScansLength - 1) == 0) {
            target.spectrum.set(cv::MS_peak_list_scans, trimmed(value, lineEnd));
        } else {
            // Keys without a term of their own (FEATURE_ID, MSLEVEL, ...) are kept as written.
            target.spectrum.userParams.emplace_back(std::string(line, eq), trimmed(value, lineEnd));
        }
    } catch (const boost::bad_lexical_cast&) {
        throwBadLine(line, lineEnd, lineNumber, lineOffset);
    }
    return true;
}

// Where the peak lines of one spectrum go: the summary always, the arrays and the third
// fields when set.
struct PeakTarget {
    PeakSummary summary;
    std::vector<double>* mzData = nullptr;
    std::vector<double>* intensityData = nullptr;
    PeakExtras* extras = nullptr;
};

// Reads a peak line into target (see PeakLine.hpp); false, nothing read, for a line that
// is none.
bool peakLine(const char* line, const char* lineEnd, PeakTarget& target) {
    PeakLine peak;
    const PeakLineKind kind = readPeakLine(line, lineEnd, peak);
    if (kind != PeakLine_Peak) return kind == PeakLine_Skip;
    if (target.mzData) {
        if (peak.extra != peak.extraEnd) target.extras->add(target.summary.count, peak.extra, peak.extraEnd);
        target.mzData->push_back(peak.mz);
        target.intensityData->push_back(peak.intensity);
    }
    target.summary.add(peak.mz, peak.intensity);
    return true;
}

[[noreturn, gnu::cold, gnu::noinline]] void throwUnclosedBegin(const char* where, std::uint64_t lineNumber,
                                                               std::int64_t offset) {
    throw malformed_data_error(std::string(where) +
                                   " BEGIN IONS tag found without previous BEGIN IONS being closed at " +
                                   place(lineNumber, offset) + "\n",
                               offset);
}

[[noreturn, gnu::cold, gnu::noinline]] void throwUnopenedEnd(const char* where, std::uint64_t lineNumber,
                                                             std::int64_t offset) {
    throw malformed_data_error(std::string(where) + " END IONS tag found without opening BEGIN IONS tag at " +
                                   place(lineNumber, offset) + "\n",
                               offset);
}

const char kIndexWhere[] = "[SpectrumList_MGF::createIndex]";
const char kParseWhere[] = "[SpectrumList_MGF::parseSpectrum]";

// The lines indexBlocks meets, one by one: reports each block's BEGIN IONS offset and
// the SCANS value of its header, whose lines it follows as parseBlock reads them (up to
// the first line without "="). A line longer than the carry is seen cut: its start
// through line(), its rest through rest().
class IndexLines {
public:
    IndexLines(const std::function<void(std::int64_t, std::uint64_t)>& onBlock,
               const std::function<void(const std::string&)>& onScans)
        : onBlock_(onBlock), onScans_(onScans) {}

    // A whole line, or the start of a cut one when whole is false. Peak lines, nearly
    // all of a file, end at the first byte.
    void line(const char* text, std::size_t length, std::int64_t offset, bool whole) {
        if (length != 0 && *text == 'B' && beginsWith(text, length, kBeginIons, kBeginIonsLength)) {
            if (open_) throwUnclosedBegin(kIndexWhere, lineNumber_, offset);
            onBlock_(offset, lineNumber_);
            open_ = inHeader_ = true;
        } else if (length != 0 && *text == 'E' && beginsWith(text, length, kEndIons, kEndIonsLength)) {
            if (!open_) throwUnopenedEnd(kIndexWhere, lineNumber_, offset);
            open_ = inHeader_ = false;
        } else if (inHeader_) {
            headerLine(text, length, whole);
        }
        if (whole) {
            if (length > Parser_MGF::kMaxLineLength) throwLongLine(kIndexWhere, lineNumber_, offset);
            ++lineNumber_;
        } else {
            cutOffset_ = offset;
            cutLength_ = length;
        }
    }

    // The next bytes of the line seen cut; lineEnds when they reach its line end
    // (or the stream's end). A line longer than Parser_MGF::kMaxLineLength is refused.
    void rest(const char* text, std::size_t length, bool lineEnds) {
        cutLength_ += length;
        if (cutLength_ > Parser_MGF::kMaxLineLength) throwLongLine(kIndexWhere, lineNumber_, cutOffset_);
        if (collecting_ && length > 0) scans_.append(text, length);
        if (awaitingEquals_ && length > 0 && std::memchr(text, '=', length)) awaitingEquals_ = false;
        if (!lineEnds) return;
        if (collecting_) {
            onScans_(trimmed(scans_.data(), scans_.data() + scans_.size()));
            std::string().swap(scans_);
            collecting_ = false;
        }
        if (awaitingEquals_) inHeader_ = awaitingEquals_ = false;
        ++lineNumber_;
    }

private:
    [[gnu::noinline]] void headerLine(const char* text, std::size_t length, bool whole) {
        if (beginsWith(text, length, kScans, kScansLength)) {
            if (whole) {
                onScans_(trimmed(text + kScansLength, text + length));
            } else {
                scans_.assign(text + kScansLength, text + length);
                collecting_ = true;
            }
        } else if ((length == 0 || !isComment(*text)) && !std::memchr(text, '=', length)) {
            if (whole)
                inHeader_ = false;
            else
                awaitingEquals_ = true;
        }
    }

    const std::function<void(std::int64_t, std::uint64_t)>& onBlock_;
    const std::function<void(const std::string&)>& onScans_;
    std::uint64_t lineNumber_ = 1;
    std::int64_t cutOffset_ = 0;   // offset of the line seen cut
    std::size_t cutLength_ = 0;    // its bytes seen so far
    bool open_ = false;            // a block has begun and not yet ended
    bool inHeader_ = false;        // the open block's header lines go on
    bool collecting_ = false;      // the cut line is a SCANS line: its value goes on
    bool awaitingEquals_ = false;  // the cut line is a header line without "=" so far
    std::string scans_;            // the value of a cut SCANS line so far
};

}  // namespace

// One pass over the stream in large chunks. Only the first bytes of a line decide what
// it is, so a line longer than kIndexCarry is classified as soon as its start is seen
// and its rest is skipped: memory stays bounded whatever the line lengths, but for a
// SCANS value, which is kept whole. The header lines of a block are few; a peak line
// costs a look at its first byte.
void Parser_MGF::indexBlocks(std::istream& is,
                             const std::function<void(std::int64_t offset, std::uint64_t lineNumber)>& onBlock,
                             const std::function<void(const std::string& scans)>& onScans) {
    std::vector<char> buffer(kIndexCarry + kIndexChunk);
    std::int64_t base = 0;  // file offset of buffer[0]
    {
        std::streampos start = is.tellg();
        if (start != std::streampos(-1)) base = static_cast<std::int64_t>(start);
    }
    IndexLines lines(onBlock, onScans);
    std::size_t carry = 0;   // bytes of an unfinished line at buffer[0]
    bool skipping = false;   // inside a long line that was already classified
    bool atEnd = false;

    while (!atEnd) {
        is.read(buffer.data() + carry, static_cast<std::streamsize>(kIndexChunk));
        const std::size_t got = static_cast<std::size_t>(is.gcount());
        if (got < kIndexChunk) atEnd = true;
        const char* data = buffer.data();
        const std::size_t end = carry + got;
        std::size_t p = 0;
        carry = 0;

        if (skipping) {
            const void* nl = std::memchr(data, '\n', end);
            const std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : end;
            lines.rest(data, stop, nl != nullptr);
            if (!nl) {
                base += static_cast<std::int64_t>(end);
                continue;
            }
            p = stop + 1;
            skipping = false;
        }

        while (p < end) {
            const void* nl = std::memchr(data + p, '\n', end - p);
            if (nl) {
                const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - data);
                lines.line(data + p, stop - p, base + static_cast<std::int64_t>(p), true);
                p = stop + 1;
                continue;
            }
            const std::size_t length = end - p;
            if (atEnd) {
                // Last line, without a line end.
                lines.line(data + p, length, base + static_cast<std::int64_t>(p), true);
            } else if (length > kIndexCarry) {
                lines.line(data + p, length, base + static_cast<std::int64_t>(p), false);
                skipping = true;
            } else {
                std::memmove(buffer.data(), data + p, length);
                carry = length;
            }
            break;
        }
        base += static_cast<std::int64_t>(end - carry);
    }
    // The stream ended inside a cut line.
    if (skipping) lines.rest(nullptr, 0, true);

    is.clear();
    is.seekg(0);
}

// Reads up to want bytes into block_ after its first kept bytes; returns the bytes read.
std::size_t Parser_MGF::readMore(std::istream& is, std::size_t kept, std::size_t want) {
    if (block_.size() < kept + want) block_.resize(kept + want);
    is.read(block_.data() + kept, static_cast<std::streamsize>(want));
    return static_cast<std::size_t>(is.gcount());
}

namespace {

// Gives back a block buffer grown past kScratchKeep (a long block or line) however the
// parse ends.
struct ScratchTrim {
    std::vector<char>& buffer;
    ~ScratchTrim() {
        if (buffer.size() > kScratchKeep) std::vector<char>().swap(buffer);
    }
};

}  // namespace

// Reads the block in chunks, line by line, so that memory follows the longest line and
// not the block: a block padded with millions of blank lines costs one chunk.
void Parser_MGF::parseBlock(std::istream& is, Spectrum& spectrum, std::size_t hint, std::uint64_t firstLine,
                            bool getBinaryData) {
    const std::int64_t blockOffset = spectrum.sourceFilePosition;
    spectrum.cvParams.push_back(CVParam(cv::MS_MSn_spectrum));
    spectrum.set(cv::MS_ms_level, 2);
    spectrum.cvParams.push_back(CVParam(cv::MS_centroid_spectrum));
    spectrum.scanList.set(cv::MS_no_combination);
    spectrum.scanList.scans.push_back(Scan());
    spectrum.precursors.push_back(Precursor());
    spectrum.precursors.back().selectedIons.push_back(SelectedIon());
    spectrum.setMZIntensityArrays(std::vector<double>(), std::vector<double>(), cv::MS_number_of_counts);
    HeaderTarget header{spectrum, spectrum.scanList.scans.back(), spectrum.precursors.back().selectedIons.back()};
    PeakTarget peaks;
    PeakExtras extras;
    ScratchTrim trim{block_};

    std::size_t want = hint ? std::min(hint, kBlockChunkMax) : kBlockChunkDefault;
    std::size_t length = readMore(is, 0, want);  // bytes in block_
    bool atEnd = length < want;                  // the stream has no more
    std::int64_t base = blockOffset;             // file offset of block_[0]

    if (getBinaryData) {
        // At most one peak per line; usually the first read holds the whole block.
        const std::size_t lines = static_cast<std::size_t>(std::count(block_.data(), block_.data() + length, '\n')) + 1;
        peaks.mzData = &spectrum.getMZArray()->data;
        peaks.intensityData = &spectrum.getIntensityArray()->data;
        peaks.mzData->reserve(lines);
        peaks.intensityData->reserve(lines);
        peaks.extras = &extras;
    }

    bool inBlock = false;
    bool inPeaks = false;
    bool closed = false;  // the block's END IONS line was met
    std::uint64_t lineNumber = firstLine;
    std::size_t pos = 0;       // start of the next line in block_
    std::size_t searched = 0;  // no line end in block_[pos, searched)
    for (;;) {
        const char* const data = block_.data();
        const char* nl = static_cast<const char*>(std::memchr(data + searched, '\n', length - searched));
        if (!nl && !atEnd) {
            // An unfinished line: keep it at the front and read on.
            const std::size_t partial = length - pos;
            if (partial > kMaxLineLength) throwLongLine(kParseWhere, lineNumber, base + static_cast<std::int64_t>(pos));
            if (pos != 0) std::memmove(block_.data(), data + pos, partial);
            base += static_cast<std::int64_t>(pos);
            pos = 0;
            searched = partial;
            want = std::min(std::max(want * 2, kBlockChunkDefault), kBlockChunkMax);
            const std::size_t got = readMore(is, partial, want);
            length = partial + got;
            atEnd = got < want;
            continue;
        }
        if (pos == length) break;
        const char* const line = data + pos;
        const char* const lineEnd = nl ? nl : data + length;
        const std::size_t lineLength = static_cast<std::size_t>(lineEnd - line);
        const std::int64_t lineOffset = base + static_cast<std::int64_t>(pos);
        if (lineLength > kMaxLineLength) throwLongLine(kParseWhere, lineNumber, lineOffset);

        if (lineLength != 0 && *line == 'B' && beginsWith(line, lineLength, kBeginIons, kBeginIonsLength)) {
            if (inBlock) throwUnclosedBegin(kParseWhere, lineNumber, lineOffset);
            inBlock = true;
        } else if (lineLength != 0 && *line == 'E' && beginsWith(line, lineLength, kEndIons, kEndIonsLength)) {
            if (!inBlock) throwUnopenedEnd(kParseWhere, lineNumber, lineOffset);
            closed = true;
            break;
        } else {
            // Header lines until the first line without "=", peak lines from there on.
            if (!inPeaks) inPeaks = !headerLine(line, lineEnd, lineNumber, lineOffset, header);
            if (inPeaks && !peakLine(line, lineEnd, peaks)) throwBadLine(line, lineEnd, lineNumber, lineOffset);
        }
        pos = searched = nl ? static_cast<std::size_t>(nl - data) + 1 : length;
        ++lineNumber;
    }
    // The stream ended first: the block lost its rest, peaks included, to a cut.
    if (!closed)
        throw malformed_data_error("[SpectrumList_MGF::parseSpectrum] The file ends inside spectrum " +
                                       std::to_string(spectrum.index) + " (BEGIN IONS at " +
                                       place(firstLine, blockOffset) + "): it is cut short.\n",
                                   blockOffset);

    const PeakSummary& summary = peaks.summary;
    spectrum.defaultArrayLength = summary.count;
    if (getBinaryData) extras.moveTo(spectrum, summary.count);
    spectrum.set(cv::MS_lowest_observed_m_z, summary.lowestMz);
    spectrum.set(cv::MS_highest_observed_m_z, summary.highestMz);
    spectrum.set(cv::MS_total_ion_current, summary.totalIonCurrent);
    spectrum.set(cv::MS_base_peak_m_z, summary.basePeakMz);
    spectrum.set(cv::MS_base_peak_intensity, summary.basePeakIntensity);
}

}  // namespace msdata
}  // namespace kavro
