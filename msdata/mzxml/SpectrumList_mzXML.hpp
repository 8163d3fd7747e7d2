// Spectrum list over the <scan> elements of an mzXML stream.
//
// Building it reads the index stored at the end of the document (<indexOffset> within
// the last 512 bytes, then the <index> it points to) and checks that each entry leads
// to the start tag of a <scan> with the entry's number, or, when there is none or the
// list is built unindexed, scans the whole document for <scan> start tags, nested ones
// included (a list over gzip data finds them as they are read: createScanned()). Each
// spectrum() call seeks to its entry, parses that one <scan> up to its first nested
// <scan> or its end tag, and maps it onto a Spectrum. A file cut short
// inside a scan (after its peaks too): the scan for start tags counts it, and reading
// it, with or without its peaks, throws util::malformed_data_error
// "[SpectrumList_mzXML::spectrum()] The file ends inside scan N: it is cut short." at the
// scan's offset. A position past the end is std::out_of_range.
//
// Ids are native ids of the document's default native-id format ("scan=17" for the
// scan-number-only format); when that format has no scan numbers an entry of the stored
// index is "scan=" + its id attribute and a scanned entry or a read spectrum is
// "scan=" + its position plus 1.
#pragma once
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "msdata/model/MSData.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class SpectrumList_mzXML : public SpectrumListBase {
public:
    // The index stored in the document cannot be used; a reader builds the list again
    // unindexed.
    class index_not_found : public util::malformed_data_error {
    public:
        explicit index_not_found(const std::string& what) : util::malformed_data_error(what) {}
    };

    // msd supplies the native-id format, the instrument configuration ids and the file
    // content terms, and is the target of reference resolution; it must outlive the
    // list, which keeps source open. Throws "[SpectrumList_mzXML::create()] Bad istream."
    // as std::invalid_argument for a null source, util::malformed_data_error for a failed
    // stream (a header read that ran out of file), and
    // index_not_found when indexed and the stored index is unusable: malformed, or an
    // entry that does not lead to its scan (no index at all is not an error: the
    // document is then scanned).
    static SpectrumListPtr create(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed);
    // A list as create() unindexed, for a source whose end is costly (gzip data), which
    // finds its scans as they are read: reading them in order inflates each byte once, and
    // nothing is scanned here. A read or has() of scan N scans on only to its start tag;
    // size(), find() and cursor() finish the scan (cursor() is null until then: only this
    // list's stream knows how far it has come). What the scan meets (a malformed document,
    // damaged gzip data, whose damage is then the error) raises at the call that needed it,
    // and again at each call that needs the scan to go on. declared: the number of scans
    // the document declares (msRun's scanCount), its declaredSize(), a hint for progress.
    static SpectrumListPtr createScanned(std::shared_ptr<util::InputSource> source, const MSData& msd,
                                         std::optional<std::size_t> declared = std::nullopt);
};

}  // namespace msdata
}  // namespace kavro
