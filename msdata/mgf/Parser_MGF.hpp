// The MGF (Mascot Generic Format) text parser: finds the "BEGIN IONS" lines of a stream
// in one pass, and parses one block, from its BEGIN IONS line to its END IONS line, into
// a Spectrum. The list over a file (SpectrumList_MGF) keeps the offsets and asks for one
// block at a time.
//
// A block is header lines (KEY=value: TITLE, PEPMASS m/z and optional intensity, CHARGE
// without its sign, RTINSECONDS, SCANS as written; other keys are ignored) up to the
// first line without "=", then peak lines (m/z, blanks or tabs, intensity; anything
// after is ignored, lines without a second column are skipped).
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
    // Reads is from its position to its end in large chunks and calls onBlock with the
    // offset of each line that begins with "BEGIN IONS", in file order, and onScans with
    // the SCANS value of the block last reported, trimmed, as parseBlock reads it (a
    // second SCANS line in one header calls it again: the last one counts); leaves is
    // cleared at offset 0. Throws std::runtime_error "[SpectrumList_MGF::createIndex]
    // BEGIN IONS tag found without previous BEGIN IONS being closed at line N\n" or
    // "... END IONS tag found without opening BEGIN IONS tag at line N\n". A last block
    // without END IONS (a file cut short) is reported like any other.
    static void indexBlocks(std::istream& is, const std::function<void(std::int64_t offset)>& onBlock,
                            const std::function<void(const std::string& scans)>& onScans);

    // Parses the block at is's position, whose offset is spectrum.sourceFilePosition and
    // whose position is spectrum.index, into spectrum: MS_MSn_spectrum, MS_ms_level 2,
    // MS_centroid_spectrum, the title, the peak list scans (SCANS), one scan under
    // MS_no_combination, one precursor with one selected ion, the peak summaries (lowest
    // and highest observed m/z, total ion current, base peak m/z and intensity) and an
    // m/z and an intensity array (number of counts), filled only with getBinaryData.
    // hint is the expected length of the block in bytes (0 when unknown). Throws
    // std::runtime_error "[SpectrumList_MGF::parseSpectrum] ..." for a misplaced BEGIN
    // IONS or END IONS, a header value that is no number, and "The file ends inside
    // spectrum N (BEGIN IONS at offset M): it is cut short.\n" when the stream ends
    // before END IONS.
    void parseBlock(std::istream& is, Spectrum& spectrum, std::size_t hint, bool getBinaryData);

private:
    std::size_t readBlock(std::istream& is, std::size_t hint, std::size_t& endIons);

    std::vector<char> block_;  // bytes of the block being parsed; reused between calls
};

}  // namespace msdata
}  // namespace kavro
