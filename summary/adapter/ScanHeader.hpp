// One scan header of the scan-reader records: the values of a spectrum read without its
// arrays, each as the record stores it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

// A term the file does not give reads as 0.
struct ScanHeaderSummary {
    std::int32_t sequenceNumber = 0;       // index + 1
    std::int32_t scanNumber = 0;           // the native id's, else index + 1
    std::int32_t msLevel = 0;
    std::int32_t peakCount = 0;            // the declared array length
    double totalIonCurrent = 0;            // the spectrum's term, whoever wrote it
    double retentionTime = 0;              // first scan's start time in seconds (UO or MS time units)
    double basePeakMz = 0;
    double basePeakIntensity = 0;
    double collisionEnergy = 0;            // the first precursor's activation
    double ionisationEnergy = 0;
    double lowestMz = 0;                   // lowest observed m/z
    double highestMz = 0;                  // highest observed m/z
    std::int32_t precursorScanNumber = 0;  // of the spectrum the first precursor names; 0 none in the list
    double precursorMz = 0;                // the first precursor's first selected ion
    std::int32_t precursorCharge = 0;
    double precursorIntensity = 0;
    std::string scanType = "Full";         // "Zoom" when the spectrum is a zoom scan
    std::int64_t filePosition = -1;        // byte offset of the spectrum in its file; -1 unknown
};

// The header of the spectrum at index of list, a list of msd's spectra (its own, or one
// reading it ahead); msd gives the native id format and finds the precursor spectrum.
// Throws what reading the spectrum throws, and bad_lexical_cast for a scan number or a
// value that is not a number (the first such in field order).
ScanHeaderSummary scanHeader(const msdata::MSData& msd, const msdata::SpectrumList& list, std::size_t index);

}  // namespace summary
}  // namespace kavro
