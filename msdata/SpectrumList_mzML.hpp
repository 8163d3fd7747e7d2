// Spectrum list over an mzML document: keeps the open stream and an index of byte
// offsets, and parses one spectrum element per request.
//
// The count (the count attribute of spectrumList) is read on the first size() or
// empty(); the index on the first lookup or spectrum read, from the trailing index of an
// indexedmzML document when there is one that can be read, else by one scan of the
// spectrum list. A spectrum read that lands on the wrong element (or fails before the
// element's index attribute confirmed the entry) rebuilds the index by scanning and reads
// once more; an error inside the right spectrum (a bad binary array) reaches the caller
// without a rescan. Both lazy steps run once even when callers race (std::call_once); a
// step that throws runs again at the next call.
//
// A count larger than the document holds: a scan that finds fewer spectra than declared
// shrinks the list to those found, in file order, and size() says so from then on. Until
// a scan has run (an index read from the trailing index), entries beyond the spectra
// listed there have an empty id and position -1; reading one rescans, and a position
// beyond the spectra found then throws "[SpectrumList_mzML::spectrum()] Index out of
// bounds.". Default entries are made only as far as the stream's size could hold
// spectra, so a corrupt count allocates nothing in proportion to it.
#pragma once
#include <istream>
#include <memory>

#include "msdata/MSData.hpp"

namespace kavro {
namespace msdata {

class SpectrumList_mzML : public SpectrumListBase {
public:
    // A list over is, which it shares with the caller. indexed: the document is an
    // indexedmzML whose trailing index may be used. msd is the document the spectra's
    // references are resolved against and whose version text selects the mzML 1.0 names;
    // it must outlive the list. Throws std::runtime_error "[SpectrumList_mzML::create()]
    // Bad istream." when is is null or failed. Nothing is read here.
    static SpectrumListPtr create(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed);
    // A list as create(), whose index is built here by a scan of the spectra; the trailing
    // index of an indexed document serves only when the scan fails (and a failure of both
    // is left for the first use, which raises the scan's error; but gzip data that are
    // damaged or cut raise util::gzip_data_error here). For compressed streams: the scan
    // is a pass through the spectra that the trailing index would cost anyway, it sees
    // every spectrum element, and it leaves the stream able to reach the end without
    // inflating the spectra again.
    static SpectrumListPtr createScanned(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed);
};

}  // namespace msdata
}  // namespace kavro
