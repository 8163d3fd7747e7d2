// Spectra found as they are read, for a stream whose end is costly (gzip data), so that
// reading them in order inflates each byte once: the scan stops after the start tag of
// the entry asked for, a read of the last entry found carries it on to where that read
// ended, and the next scan goes on from there. The member table of a self-indexed gzip
// file (MemberTableEntries.hpp) fills the same progress when it fits the document.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "msdata/mzml/find/FoundIndex.hpp"
#include "msdata/mzml/find/ListDocument.hpp"

namespace kavro {
namespace msdata {
namespace find {

// How far the spectra have been found.
struct Progress {
    bool started = false;
    std::vector<SpectrumIdentity> entries;
    bool namesSourceFile = false;
    std::int64_t resume = -1;  // where the scan goes on: inside the spectrum list, past every entry's start tag
    bool ended = false;        // the scan reached the end of the list, or of the stream
    bool listSeen = false;     // the spectrumList start tag was met
    bool cut = false;          // ... and the stream ended before its end tag
    // The entries are a self-indexed gzip file's member table's, each checked at its
    // first use; the scan is not used.
    bool fromTable = false;
    std::vector<std::int64_t> slots;             // each entry's slot number
    std::vector<std::int64_t> memberEnds;        // where each entry's member ends (the next one begins)
    std::vector<char> checked;                   // each entry's member was checked
    std::map<std::int64_t, std::size_t> bySlot;  // the first entry of each slot number
};

namespace gradualscan {

// Finds entries on from where the scan stopped (progress.resume), up to entry `wanted`;
// sets progress.ended at the end of the list or of the stream. Raises what the parse
// raises, and "[SpectrumList_mzML::spectrum()] Error seeking to <spectrum>." when the
// resume point cannot be reached.
void advance(const ListDocument& doc, Progress& progress, std::size_t wanted);

}  // namespace gradualscan

}  // namespace find
}  // namespace msdata
}  // namespace kavro
