#include "msdata/mgf/Parser_MGF.hpp"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <stdexcept>
#include <string>

#include <boost/lexical_cast.hpp>

#include "data/Conversions.hpp"

namespace kavro {
namespace msdata {

namespace {

const char kBeginIons[] = "BEGIN IONS";
const std::size_t kBeginIonsLength = sizeof kBeginIons - 1;
const char kEndIons[] = "END IONS";
const std::size_t kEndIonsLength = sizeof kEndIons - 1;
const char kScans[] = "SCANS=";
const std::size_t kScansLength = sizeof kScans - 1;
const char kNewlineEndIons[] = "\nEND IONS";
const std::size_t kNewlineEndIonsLength = sizeof kNewlineEndIons - 1;

const std::size_t kIndexChunk = 1 << 20;          // bytes read per call while indexing
const std::size_t kIndexCarry = 64;               // longest unfinished line moved to the next chunk
const std::size_t kBlockChunkDefault = 64 << 10;  // first read of a block of unknown length
const std::size_t kBlockChunkMax = 4 << 20;       // largest single read of a block
const std::size_t kScratchKeep = 4 << 20;         // block buffer kept between calls up to this size

inline bool beginsWith(const char* line, std::size_t length, const char* tag, std::size_t tagLength) {
    return length >= tagLength && std::memcmp(line, tag, tagLength) == 0;
}

inline bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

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
// which ends the header. Keys other than TITLE, PEPMASS, CHARGE, RTINSECONDS and SCANS
// are ignored. A value that is no number throws std::runtime_error naming lineOffset.
bool headerLine(const char* line, const char* lineEnd, std::int64_t lineOffset, HeaderTarget& target) {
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
            }
        } else if (keyLength == 6 && std::memcmp(line, "CHARGE", 6) == 0) {
            target.selectedIon.set(cv::MS_charge_state, data::toInt(chargeText(value, lineEnd)));
        } else if (keyLength == 11 && std::memcmp(line, "RTINSECONDS", 11) == 0) {
            target.scan.set(cv::MS_scan_start_time, data::toDouble(trimmed(value, lineEnd)), cv::UO_second);
        } else if (keyLength == kScansLength - 1 && std::memcmp(line, kScans, kScansLength - 1) == 0) {
            target.spectrum.set(cv::MS_peak_list_scans, trimmed(value, lineEnd));
        }
    } catch (const boost::bad_lexical_cast&) {
        throw std::runtime_error("[SpectrumList_MGF::parseSpectrum] Error parsing line at offset " +
                                 std::to_string(lineOffset) + ": " + std::string(line, lineEnd) + "\n");
    }
    return true;
}

// Where the peak lines of one spectrum go: the summary always, the arrays when set.
struct PeakTarget {
    PeakSummary summary;
    std::vector<double>* mzData = nullptr;
    std::vector<double>* intensityData = nullptr;
};

// Peak line: m/z, blanks or tabs, intensity; anything after that is ignored. Lines
// without a second column are skipped.
void peakLine(const char* line, const char* lineEnd, PeakTarget& target) {
    double mz = 0;
    double intensity = 0;
    const char* a = data::toDoubleFast(line, lineEnd, mz);
    const bool mzDone = a && a != lineEnd && isBlankOrTab(*a);
    if (!mzDone) {
        a = line;
        while (a != lineEnd && !isBlankOrTab(*a)) ++a;
        if (a == lineEnd) return;
    }
    const char* b = a;
    while (b != lineEnd && isBlankOrTab(*b)) ++b;
    if (b == lineEnd) return;
    if (!mzDone) mz = data::toDouble(line, a);
    const char* e = data::toDoubleFast(b, lineEnd, intensity);
    if (!e || (e != lineEnd && !isBlankOrTab(*e) && *e != '\r')) {
        e = b;
        while (e != lineEnd && !isBlankOrTab(*e) && *e != '\r') ++e;
        intensity = data::toDouble(b, e);
    }

    target.summary.add(mz, intensity);
    if (target.mzData) {
        target.mzData->push_back(mz);
        target.intensityData->push_back(intensity);
    }
}

[[noreturn, gnu::cold, gnu::noinline]] void throwUnclosedBegin(std::size_t lineNumber) {
    throw std::runtime_error(
        "[SpectrumList_MGF::createIndex] BEGIN IONS tag found without previous BEGIN IONS being closed at line " +
        std::to_string(lineNumber) + "\n");
}

[[noreturn, gnu::cold, gnu::noinline]] void throwUnopenedEnd(std::size_t lineNumber) {
    throw std::runtime_error(
        "[SpectrumList_MGF::createIndex] END IONS tag found without opening BEGIN IONS tag at line " +
        std::to_string(lineNumber) + "\n");
}

// The lines indexBlocks meets, one by one: reports each block's BEGIN IONS offset and
// the SCANS value of its header, whose lines it follows as parseBlock reads them (up to
// the first line without "="). A line longer than the carry is seen cut: its start
// through line(), its rest through rest().
class IndexLines {
public:
    IndexLines(const std::function<void(std::int64_t)>& onBlock, const std::function<void(const std::string&)>& onScans)
        : onBlock_(onBlock), onScans_(onScans) {}

    // A whole line, or the start of a cut one when whole is false. Peak lines, nearly
    // all of a file, end at the first byte.
    void line(const char* text, std::size_t length, std::int64_t offset, bool whole) {
        if (length != 0 && *text == 'B' && beginsWith(text, length, kBeginIons, kBeginIonsLength)) {
            if (open_) throwUnclosedBegin(lineNumber_);
            onBlock_(offset);
            open_ = inHeader_ = true;
        } else if (length != 0 && *text == 'E' && beginsWith(text, length, kEndIons, kEndIonsLength)) {
            if (!open_) throwUnopenedEnd(lineNumber_);
            open_ = inHeader_ = false;
        } else if (inHeader_) {
            headerLine(text, length, whole);
        }
        if (whole) ++lineNumber_;
    }

    // The next bytes of the line seen cut; lineEnds when they reach its line end
    // (or the stream's end).
    void rest(const char* text, std::size_t length, bool lineEnds) {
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
        } else if (!std::memchr(text, '=', length)) {
            if (whole)
                inHeader_ = false;
            else
                awaitingEquals_ = true;
        }
    }

    const std::function<void(std::int64_t)>& onBlock_;
    const std::function<void(const std::string&)>& onScans_;
    std::size_t lineNumber_ = 1;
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
void Parser_MGF::indexBlocks(std::istream& is, const std::function<void(std::int64_t offset)>& onBlock,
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

// Reads from the stream's position into block_ until a line beginning with "END IONS"
// has been read (past the first line) or the stream ends; returns the bytes read and
// sets endIons to the position of the line end before that line (the bytes read when
// there is none). hint is the expected block length (0 when unknown).
std::size_t Parser_MGF::readBlock(std::istream& is, std::size_t hint, std::size_t& endIons) {
    std::size_t length = 0;
    std::size_t searchFrom = 0;  // no "\nEND IONS" starts before this position
    std::size_t want = hint ? std::min(hint, kBlockChunkMax) : kBlockChunkDefault;
    for (;;) {
        if (block_.size() < length + want) block_.resize(length + want);
        is.read(block_.data() + length, static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(is.gcount());
        length += got;
        if (length >= searchFrom + kNewlineEndIonsLength) {
            const void* hit = memmem(block_.data() + searchFrom, length - searchFrom, kNewlineEndIons,
                                     kNewlineEndIonsLength);
            if (hit) {
                endIons = static_cast<std::size_t>(static_cast<const char*>(hit) - block_.data());
                return length;
            }
            searchFrom = length - (kNewlineEndIonsLength - 1);
        }
        if (got < want) {
            endIons = length;
            return length;
        }
        want = std::min(std::max(want * 2, kBlockChunkDefault), kBlockChunkMax);
    }
}

void Parser_MGF::parseBlock(std::istream& is, Spectrum& spectrum, std::size_t hint, bool getBinaryData) {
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

    std::size_t endIons = 0;
    const std::size_t length = readBlock(is, hint, endIons);
    const char* const data = block_.data();
    const char* const dataEnd = data + length;

    if (getBinaryData) {
        // One allocation per array: at most one peak per line.
        const std::size_t lines = static_cast<std::size_t>(std::count(data, data + endIons, '\n')) + 1;
        peaks.mzData = &spectrum.getMZArray()->data;
        peaks.intensityData = &spectrum.getIntensityArray()->data;
        peaks.mzData->reserve(lines);
        peaks.intensityData->reserve(lines);
    }

    bool inBlock = false;
    bool inPeaks = false;
    bool closed = false;  // the block's END IONS line was met
    const char* line = data;
    while (line < dataEnd) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(dataEnd - line)));
        const char* lineEnd = nl ? nl : dataEnd;
        const char* next = nl ? nl + 1 : dataEnd;
        const std::size_t lineLength = static_cast<std::size_t>(lineEnd - line);
        const std::int64_t lineOffset = blockOffset + (line - data);

        if (*line == 'B' && beginsWith(line, lineLength, kBeginIons, kBeginIonsLength)) {
            if (inBlock)
                throw std::runtime_error(
                    "[SpectrumList_MGF::parseSpectrum] BEGIN IONS tag found without previous BEGIN IONS being "
                    "closed at offset " +
                    std::to_string(lineOffset) + "\n");
            inBlock = true;
        } else if (*line == 'E' && beginsWith(line, lineLength, kEndIons, kEndIonsLength)) {
            if (inBlock) {
                closed = true;
                break;
            }
            throw std::runtime_error(
                "[SpectrumList_MGF::parseSpectrum] END IONS tag found without opening BEGIN IONS tag at offset " +
                std::to_string(lineOffset) + "\n");
        } else {
            // Header lines until the first line without "=", peak lines from there on.
            if (!inPeaks) inPeaks = !headerLine(line, lineEnd, lineOffset, header);
            if (inPeaks) peakLine(line, lineEnd, peaks);
        }
        line = next;
    }
    // The stream ended first: the block lost its rest, peaks included, to a cut.
    if (!closed)
        throw std::runtime_error("[SpectrumList_MGF::parseSpectrum] The file ends inside spectrum " +
                                 std::to_string(spectrum.index) + " (BEGIN IONS at offset " +
                                 std::to_string(blockOffset) + "): it is cut short.\n");

    const PeakSummary& summary = peaks.summary;
    spectrum.defaultArrayLength = summary.count;
    spectrum.set(cv::MS_lowest_observed_m_z, summary.lowestMz);
    spectrum.set(cv::MS_highest_observed_m_z, summary.highestMz);
    spectrum.set(cv::MS_total_ion_current, summary.totalIonCurrent);
    spectrum.set(cv::MS_base_peak_m_z, summary.basePeakMz);
    spectrum.set(cv::MS_base_peak_intensity, summary.basePeakIntensity);

    if (block_.size() > kScratchKeep) std::vector<char>().swap(block_);
}

}  // namespace msdata
}  // namespace kavro
