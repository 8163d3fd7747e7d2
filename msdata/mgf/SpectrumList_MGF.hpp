// Spectrum list over an MGF (Mascot Generic Format) stream. Building it indexes the
// "BEGIN IONS" lines in one pass; each spectrum() call seeks to its block and parses
// that block alone (the line rules and messages are Parser_MGF's). Ids are "index=0",
// "index=1", ... in file order. A last block the file ends inside (no END IONS: a file
// cut short) is counted, and reading it throws util::malformed_data_error
// "[SpectrumList_MGF::parseSpectrum] The file ends inside spectrum N (BEGIN IONS at line
// L, offset M): it is cut short.\n" instead of serving the peaks before the cut.
//
// A spectrum carries MS_MSn_spectrum, MS_ms_level 2, MS_centroid_spectrum, the title
// (TITLE), the peak list scans as written (SCANS; indexedValue serves them without
// reading the block), and after the peaks the lowest and highest observed m/z, total
// ion current, base peak m/z and intensity; one scan (RTINSECONDS as scan start time in
// seconds) under MS_no_combination; one precursor with one selected ion (PEPMASS m/z
// and optional intensity, CHARGE without its sign); and an m/z and an intensity array
// (number of counts), filled only when binary data is asked for.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class SpectrumList_MGF : public SpectrumListBase {
public:
    // Indexes source's stream from its current position; the list keeps source. msd is
    // the document the spectra's references are resolved against; it must outlive the
    // list. Throws util::malformed_data_error
    // "[SpectrumList_MGF::createIndex] BEGIN IONS tag found without previous BEGIN IONS
    // being closed at line N, offset M\n", "... END IONS tag found without opening BEGIN
    // IONS tag at line N, offset M\n" or "... Line longer than 33554432 bytes at line N,
    // offset M\n" on a malformed file.
    static SpectrumListPtr create(std::shared_ptr<util::InputSource> source, const MSData& msd);
    // MGF holds peaks alone: the total ion current and base peak are summed from them.
    bool writesComputedPeakSums() const override { return true; }
};

}  // namespace msdata
}  // namespace kavro
