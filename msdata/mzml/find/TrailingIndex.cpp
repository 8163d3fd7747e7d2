#include "msdata/mzml/find/TrailingIndex.hpp"

#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "msdata/index/ListIndex.hpp"
#include "msdata/index/ParseAt.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace trailingindex {

namespace {

// Whether the start tag in `tag` is that of entry k of `found`: a spectrum element of
// index k, with the entry's id and spotID. Notes a tag that names a source file.
bool tagFits(const HandlerSpectrumTag& tag, const FoundIndex& found, std::size_t k) {
    const SpectrumIdentity& entry = found.entries[k];
    if (!tag.isSpectrum || tag.index != k || tag.id != entry.id || tag.spotID != entry.spotID) return false;
    if (tag.namesSourceFile && found.confirmedNamesSourceFile) *found.confirmedNamesSourceFile = true;
    return true;
}

// True when the entries are as many as declared, each with an offset: then each leads to
// the start tag of the spectrum of its position, with the index's id and spotID, checked
// now for a source whose end is costly, else where it is used (fromTrailingIndex).
bool entriesConfirmed(const ListDocument& doc, FoundIndex& found, std::optional<std::size_t> declared) {
    std::vector<SpectrumIdentity>& entries = found.entries;
    if (!declared || *declared != entries.size()) return false;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k].sourceFilePosition < 0) return false;
    found.confirmedNamesSourceFile = std::make_shared<std::atomic<bool>>(false);
    if (!doc.endIsCostly) {
        found.fromTrailingIndex = true;
        found.checked = std::make_shared<savedscan::CheckedEntries>(entries.size());
        return true;
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        bool fits = false;
        try {
            fits = tagFits(parseAt<HandlerSpectrumTag>(*doc.source, entries[k].sourceFilePosition), found, k);
        } catch (const std::exception&) {
        }
        if (!fits) return false;
    }
    found.namesSourceFile = *found.confirmedNamesSourceFile;
    return true;
}

}  // namespace

bool read(const ListDocument& doc, FoundIndex& found) {
    std::istream& is = *doc.is;
    found = FoundIndex();
    std::optional<std::size_t> count = doc.start.count;
    if (!doc.start.found) {
        // An earlier parse that ran to the end of the stream leaves it failed.
        is.clear();
        is.seekg(0);
        HandlerSpectrumListCount declared;
        // A file cut short before its spectrum list holds none.
        parseUntilCut(is, declared);
        // No spectrum list: no spectra, and no scan to find none.
        if (!declared.listSeen) return true;
        count = declared.count;
    }
    try {
        SpectrumIndex::read(is, found.entries, count.value_or(1));
        if (entriesConfirmed(doc, found, count)) return true;
    } catch (const std::runtime_error&) {
        // An index that cannot be read is as wrong as one that leads astray.
    } catch (const std::bad_cast&) {
        // ... and so is an offset that is no number.
    }
    found = FoundIndex();
    return false;
}

bool confirm(const ListDocument& doc, const FoundIndex& found, std::size_t k, bool toRead) {
    const std::int64_t at = found.entries[k].sourceFilePosition;
    bool fits = false;
    try {
        if (toRead) {
            HandlerSpectrumTag tag;
            seekTo(*doc.is, at, "");
            minimxml::SAXParser::parse(*doc.is, tag);
            fits = tagFits(tag, found, k);
        } else {
            fits = tagFits(parseAt<HandlerSpectrumTag>(*doc.source, at), found, k);
        }
    } catch (const std::exception&) {
        // No start tag to read there: not the entry's spectrum.
    }
    doc.is->clear();
    if (fits) found.checked->mark(k);
    return fits;
}

}  // namespace trailingindex
}  // namespace find
}  // namespace msdata
}  // namespace kavro
