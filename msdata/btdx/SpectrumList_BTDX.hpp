// Spectrum list over a Bruker Data Exchange (BTDX) document: a <compounds> element
// holding one <cmpd> per spectrum. Building the list indexes every <cmpd> start tag in
// one parse; each spectrum() call seeks to its compound and parses that compound alone.
// Ids are the cmpdnr attribute texts, unchanged. A file cut short inside a compound: the
// index counts it, and reading it throws "[SpectrumList_BTDX::spectrum()] The file ends
// inside compound N: it is cut short.".
//
// A spectrum carries MS_MSn_spectrum, MS_centroid_spectrum, MS_ms_level (the
// msms_stage of <ms_spectrum>, "1" when that attribute is missing or empty; absent
// without <ms_spectrum>), one scan under MS_no_combination with the retention time as
// scan start time (unit by rt_unit: s, m, h, otherwise none), one precursor per
// <precursor> (m/z, intensity in number of counts, charge) whose TargetPosition and
// ChipPosition, when both are given, form the spot id "TargetPosition,ChipPosition".
// A compound with <ms_peaks> also gets an m/z and an intensity array, filled only when
// binary data is asked for; its peak count (defaultArrayLength), total ion current, base
// peak m/z and base peak intensity are set either way.
//
// Spectra read without binary data are cached and handed to every later caller that
// asks for the same position without binary data; those with binary data are new each
// time.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class SpectrumList_BTDX : public SpectrumListBase {
public:
    // Indexes source's stream from offset 0 at once; the list keeps source. msd is the
    // document the spectra's references are resolved against; it must outlive the list.
    // Errors of the XML parser pass through.
    //
    // On the list: spectrumIdentity() and spectrum() of a position not below size() throw
    // std::out_of_range "[SpectrumList_BTDX::spectrumIdentity()] Index out of bounds."
    // and "[SpectrumList_BTDX::spectrum()] Index out of bounds."; find() of an id held by
    // several compounds gives the last of them. spectrum() throws
    // util::malformed_data_error
    // "[SpectrumList_BTDX::HandlerCompound] Unexpected element name: " + name or
    // "[SpectrumList_BTDX::HandlerPeaks] Unexpected element name: " + name (at the
    // element's offset) on an element it does not know, and boost::bad_lexical_cast when
    // a precursor's mz, i or z or a peak's mz or i is missing or not a number.
    static SpectrumListPtr create(std::shared_ptr<util::InputSource> source, const MSData& msd);
    // BTDX holds peaks alone: the total ion current and base peak are summed from them.
    bool writesComputedPeakSums() const override { return true; }
};

}  // namespace msdata
}  // namespace kavro
