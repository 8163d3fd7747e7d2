// Every parameter an element of a file states, each with the place it stood: the terms
// and user parameters of a spectrum, a chromatogram or the run's header, with the
// parameters of referenced groups counted where the group is referenced.
#pragma once
#include <string>
#include <vector>

#include "msdata/model/Chromatogram.hpp"
#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

// One parameter as the file states it.
struct TermSummary {
    std::string where;          // the element it stood on: "spectrum", "scan", "selected ion", ...
    std::string accession;      // "MS:1000509"; empty for a user parameter
    std::string name;           // the term's name (2.30 tables, else the newer ones); a user
                                // parameter's own name; empty for a term neither table knows
    std::string value;          // text as read, possibly empty
    std::string unitAccession;  // empty when the file gives no unit
    std::string unitName;       // the unit term's name; empty without a unit
    std::string type;           // a user parameter's type (e.g. "xsd:string"); empty for terms
};

// Spectrum, scan list ("scan list"), scans ("scan"), scan windows ("scan window"),
// precursors ("precursor", "isolation window", "selected ion", "activation"), products
// ("product") and data arrays ("data array"), in that order; within an element the
// referenced groups' parameters first, then its terms, then its user parameters.
std::vector<TermSummary> spectrumTerms(const msdata::Spectrum& spectrum);

// A precursor's own parameters, its isolation window's and its activation's, at
// "precursor", "isolation window" and "activation": those of its selected ions left out.
std::vector<TermSummary> precursorTerms(const msdata::Precursor& precursor);

// A selected ion's parameters, at "selected ion".
std::vector<TermSummary> selectedIonTerms(const msdata::SelectedIon& ion);

// Chromatogram, its precursor and product, and its data arrays, named as for spectra.
std::vector<TermSummary> chromatogramTerms(const msdata::Chromatogram& chromatogram);

// The header: "file content", "source file", "contact", "sample", "software",
// "instrument" (the configuration), "source", "analyzer", "detector", "data processing",
// "scan settings", then "run". What the reader added rather than the file stated (the
// entry of the file it read, this library's software entry) stands at "source file,
// added by kavro" and "software, added by kavro".
std::vector<TermSummary> runTerms(const msdata::MSData& msd);

}  // namespace summary
}  // namespace kavro
