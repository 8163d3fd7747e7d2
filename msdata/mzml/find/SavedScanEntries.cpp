#include "msdata/mzml/find/SavedScanEntries.hpp"

#include <optional>
#include <stdexcept>

#include "msdata/index/SavedScan.hpp"
#include "util/errors.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace savedscanentries {

bool take(const ListDocument& doc, const std::string& saved, FoundIndex& found) {
    std::istream& is = *doc.is;
    const std::int64_t from = doc.scanStart();
    is.clear();
    is.seekg(0, std::ios_base::end);
    const std::int64_t end = is.fail() ? -1 : static_cast<std::int64_t>(is.tellg());
    try {
        // Another count than the list declares is refused before anything is decoded.
        const std::optional<std::size_t> declared = doc.declaredCount();
        const std::optional<std::uint64_t> count = savedscan::countOf(saved);
        if (end < 0 || !count || (declared && *declared != *count) ||
            !savedscan::decode(saved, from, found.entries, found.namesSourceFile, end, kSmallestSpectrum) ||
            !savedscan::endsTheList(is, found.entries, from, SpectrumElement()))
            return false;
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        return false;  // no element to read where the last entry leads
    }
    is.clear();
    found.fromSavedScan = true;
    found.checked = std::make_shared<savedscan::CheckedEntries>(found.entries.size());
    return true;
}

bool confirm(const ListDocument& doc, const FoundIndex& found, std::size_t k) {
    bool fits = false;
    try {
        fits = savedscan::leadsToItsElement(*doc.is, found.entries, k, SpectrumElement());
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::runtime_error&) {
        // No start tag to read there: not the entry's spectrum.
    }
    doc.is->clear();
    if (fits) found.checked->mark(k);
    return fits;
}

}  // namespace savedscanentries
}  // namespace find
}  // namespace msdata
}  // namespace kavro
