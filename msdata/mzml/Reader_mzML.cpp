#include "msdata/mzml/Reader_mzML.hpp"

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mzml/Serializer_mzML.hpp"

namespace kavro {
namespace msdata {

namespace {

// Parses the document header from source into result and installs the spectrum and
// chromatogram lists, which keep source. With indexed, the lists take their offsets from
// the file's trailing index; except the spectrum list of a source whose end is costly (a
// gzip file), which scans: the index lies behind inflating the whole file, and a scan in
// that same pass also sees every spectrum element, which spares readers such as the
// adapter another pass at open.
void readHeader(const std::shared_ptr<util::InputSource>& source, MSData& result, bool indexed,
                bool imaging) {
    Serializer_mzML::Config config;
    config.imaging = imaging;
    config.indexed = indexed;
    config.scanSpectraAtOpen = source->endIsCostly();
    Serializer_mzML(config).read(source, result);
}

}  // namespace

bool Reader_mzML::accepts(const FileHead& file) const {
    return file.root == "indexedmzML" || file.root == "mzML";
}

void Reader_mzML::read(const FileSource& file, MSData& result) const {
    const bool indexed = file.head().root == "indexedmzML";
    readHeader(file.source(), result, indexed, imaging_);

    addReaderMetadata(file.filename(), result);
    recordReadFormat(result, *file.source(), "mzML", result.version(), indexed, true);
}

}  // namespace msdata
}  // namespace kavro
