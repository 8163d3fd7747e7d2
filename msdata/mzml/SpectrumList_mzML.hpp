// Spectrum list over an mzML document: keeps the open stream and an index of byte
// offsets, and parses one spectrum element per request.
//
// The index is built on the first size(), lookup or spectrum read (by find::SpectrumFinder,
// msdata/mzml/find/; this list only parses elements), and its entries are the spectra
// present. The trailing index of an indexedmzML document is kept when it is confirmed: as
// many entries as the count attribute of spectrumList declares, each leading to the start
// tag of the spectrum of its position, with the entry's id and spotID (no scan). Over
// gzip data every start tag is read when the index is; over any other source each entry
// is confirmed where it is used (its read, its identity, a lookup that lands on it), and
// an answer about the whole list (an id not listed, spotIDs, whether spectra name source
// files) confirms every entry first; an entry that is not confirmed gives way to a scan,
// whose answers are the list's from then on. Otherwise (no trailing index, one that
// cannot be read or is not confirmed, a count that is absent or no number) one scan of
// the spectrum list finds the spectra, in file order. The count attribute alone never sets the size. The step runs once even when
// callers race (std::call_once); a step that throws runs again at the next call.
//
// A file cut short inside a spectrum: the scan counts it, and a read that needs its
// missing rest throws "[SpectrumList_mzML::spectrum()] The file ends inside spectrum N:
// it is cut short." (a header read that stops before the cut serves the header). A read
// that lands on no element rebuilds the index by scanning and reads once more; an error
// inside the right spectrum (a bad binary array) reaches the caller without a rescan.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class SpectrumList_mzML : public SpectrumListBase {
public:
    // A list over source, which it shares with the caller. indexed: the document is an
    // indexedmzML whose trailing index may be used. msd is the document the spectra's
    // references are resolved against and whose version text selects the mzML 1.0 names;
    // it must outlive the list. start: the spectrumList start tag where the header read
    // stopped (IO::read), whose count the list takes instead of reading the header again
    // and where its scans begin; when not found, the list reads both from the start of
    // the stream. Throws "[SpectrumList_mzML::create()] Bad istream." as
    // std::invalid_argument when source is null, util::malformed_data_error when its stream
    // has failed (a header read that ran out of file). Nothing is read here.
    static SpectrumListPtr create(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed,
                                  const IO::SpectrumListStart& start = IO::SpectrumListStart());
    // A list as create() for a source whose end is costly (gzip data), which finds its
    // spectra by scanning, as they are read: reading them in order inflates each byte
    // once, and nothing is scanned here. A read of spectrum N scans on only to its start
    // tag; size(), the lookups by id and cursor() finish the scan (cursor() is null until
    // then: only this list's stream knows how far it has come). The trailing index of an
    // indexed document serves only when the scan fails. A failure of both raises the
    // scan's error at the read that needs the index.
    static SpectrumListPtr createScanned(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed,
                                         const IO::SpectrumListStart& start = IO::SpectrumListStart());
};

}  // namespace msdata
}  // namespace kavro
