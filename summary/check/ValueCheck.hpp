// The values of a spectrum or chromatogram that the readers convert to numbers when they
// serve it (MS level, times, peak sums, precursor m/z, charge and intensity, isolation
// windows, ion mobility, the scan number in the id), each converted as the readers
// convert it, so that a file check reports those a read would fail on.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "cv/CVID.hpp"
#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

// A value that does not convert.
struct ValueFault {
    enum Place {
        Spectrum,              // the spectrum's terms (its param groups included)
        Scan,                  // its first scan's
        Activation,            // precursor's activation
        IsolationWindow,       // precursor's isolation window
        SelectedIon,           // precursor's selected ion `ion`
        Id,                    // the scan number the native id gives
        ChromatogramPrecursor, // a chromatogram's precursor isolation window
        ChromatogramProduct    // its product isolation window
    };
    Place place = Spectrum;
    std::size_t precursor = 0;  // the precursor, from 0, at the precursor places
    std::size_t ion = 0;        // the selected ion, from 0, at SelectedIon
    cv::CVID term = cv::CVID_Unknown;  // the term (CVID_Unknown at Id)
    std::string value;          // its text
    bool whole = false;         // a whole number was wanted
    std::string error;          // what the conversion raised

    // For people: `the ms level "two" of the spectrum`, `the selected ion m/z "abc" of
    // selected ion 1 of precursor 1`.
    std::string describe() const;
};

// Whether readers convert the value of this term when they serve a spectrum or a
// chromatogram (so that a check keeps where the term stood).
bool isConvertedTerm(cv::CVID term);

// The values of a spectrum read with the readers' handlers (param groups resolved),
// nativeIdFormat the document's.
std::vector<ValueFault> spectrumValueFaults(const msdata::Spectrum& spectrum, cv::CVID nativeIdFormat);
std::vector<ValueFault> chromatogramValueFaults(const msdata::Chromatogram& chromatogram);

}  // namespace summary
}  // namespace kavro
