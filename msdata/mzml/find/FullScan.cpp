#include "msdata/mzml/find/FullScan.hpp"

#include "msdata/index/SavedScan.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace fullscan {

void scan(const ListDocument& doc, FoundIndex& found) {
    found = FoundIndex();
    const std::int64_t from = doc.scanStart();
    const SpectrumIndex::ScanResult scan = SpectrumIndex::scan(*doc.is, found.entries, SpectrumElement(), from);
    found.namesSourceFile = scan.namesSourceFile;
    // A scan to the end of a cut file leaves the stream failed for the next reader.
    doc.is->clear();
    if (scan.listStarted && !scan.listEnded) {
        found.cut = doc.cutAfter(found.entries.size());
        return;  // nothing kept: a later open finds the cut again
    }
    doc.source->keepReaderData(kSavedScanKey, savedscan::encode(found.entries, found.namesSourceFile, from));
}

}  // namespace fullscan
}  // namespace find
}  // namespace msdata
}  // namespace kavro
