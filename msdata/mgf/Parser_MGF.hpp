// The MGF (Mascot Generic Format) text parser: finds the "BEGIN IONS" lines of a stream
// in one pass, and parses one block, from its BEGIN IONS line to its END IONS line, into
// a Spectrum. The list over a file (SpectrumList_MGF) keeps the offsets and asks for one
// block at a time.
//
// A block is header lines (KEY=value: TITLE, PEPMASS m/z and optional intensity, CHARGE
// without its sign, RTINSECONDS, SCANS as written; other keys become user parameters of
// the spectrum) up to the first line without "=", then peak lines (PeakLine.hpp): m/z,
// blanks or tabs, intensity, optionally a third field to the end of the line (a charge
// such as "2+", or an annotation such as "b1+1") kept as a charge array or a string array;
// blanks or tabs may lead and trail, and a carriage return may end the line. Empty and
// blank lines among the peaks (an empty line in the header ends it), and comment lines
// (first byte "#", ";", "!" or "/") anywhere in a block, are passed over. Every other
// line among the peaks is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace msdata {

class Parser_MGF {
public:
    // The longest line either pass reads, in bytes without its line end (32 MiB); a
    // longer one is refused rather than held.
    static constexpr std::size_t kMaxLineLength = std::size_t(32) << 20;

    // Every fault in the file is a util::malformed_data_error whose message names the
    // line at fault as "line N, offset M" (N counts lines from 1, M bytes from 0) and
    // whose offset() is M (for a block cut short, that of its BEGIN IONS line).
    //
    // Reads is from its position to its end in large chunks and calls onBlock with the
    // offset and line number of each line that begins with "BEGIN IONS", in file order,
    // and onScans with the SCANS value of the block last reported, trimmed, as parseBlock
    // reads it (a second SCANS line in one header calls it again: the last one counts);
    // leaves is cleared at offset 0. Throws "[SpectrumList_MGF::createIndex] BEGIN IONS
    // tag found without previous BEGIN IONS being closed at line N, offset M\n", "... END
    // IONS tag found without opening BEGIN IONS tag at line N, offset M\n" or "... Line
    // longer than 33554432 bytes at line N, offset M\n". A last block without END IONS
    // (a file cut short) is reported like any other.
    static void indexBlocks(std::istream& is,
                            const std::function<void(std::int64_t offset, std::uint64_t lineNumber)>& onBlock,
                            const std::function<void(const std::string& scans)>& onScans);

    // Parses the block at is's position, whose offset is spectrum.sourceFilePosition,
    // whose line number is lineNumber and whose position is spectrum.index, into
    // spectrum: MS_MSn_spectrum, MS_ms_level 2, MS_centroid_spectrum, the title, the peak
    // list scans (SCANS), one scan under MS_no_combination, one precursor with one
    // selected ion, the peak summaries (lowest and highest observed m/z, total ion
    // current, base peak m/z and intensity), the header's other keys as user parameters,
    // and an m/z and an intensity array (number of counts), filled only with
    // getBinaryData, which adds the third fields' array (PeakExtras) when the peak lines
    // have any. hint is the expected length of the block
    // in bytes (0 when unknown); memory follows the longest line, not the block. Throws
    // "[SpectrumList_MGF::parseSpectrum] Error parsing line N, offset M: <the line>\n"
    // for a header value that is no number or a line among the peaks that is no peak
    // line (the line quoted up to 80 bytes, control bytes as \xHH), the
    // BEGIN IONS, END IONS and line-length faults as indexBlocks does, and "The file ends
    // inside spectrum K (BEGIN IONS at line N, offset M): it is cut short.\n" when the
    // stream ends before END IONS.
    void parseBlock(std::istream& is, Spectrum& spectrum, std::size_t hint, std::uint64_t lineNumber,
                    bool getBinaryData);

private:
    std::size_t readMore(std::istream& is, std::size_t kept, std::size_t want);

    std::vector<char> block_;  // bytes of the block being parsed; reused between calls
};

}  // namespace msdata
}  // namespace kavro
