#include "msdata/mzml/Reader_mzML.hpp"

#include <stdexcept>

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mzml/Serializer_mzML.hpp"
#include "msdata/reader/XMLRootElement.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

enum MzMLType { MzMLType_Unknown, MzMLType_mzML, MzMLType_indexedmzML };

MzMLType typeOfRoot(const std::string& root) {
    if (root == "indexedmzML") return MzMLType_indexedmzML;
    if (root == "mzML") return MzMLType_mzML;
    return MzMLType_Unknown;
}

MzMLType typeOfHead(const std::string& head) {
    try {
        return typeOfRoot(GetXMLRootElement(head));
    } catch (const std::runtime_error&) {
        return MzMLType_Unknown;
    }
}

// The type from the first bytes of the stream; the stream is left at offset 0.
MzMLType typeOfStream(std::istream& is) {
    MzMLType type = MzMLType_Unknown;
    try {
        type = typeOfRoot(GetXMLRootElement(is));
    } catch (const std::runtime_error&) {
    }
    is.clear();
    is.seekg(0);
    return type;
}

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

std::string Reader_mzML::recognize(const std::string& /*filename*/, const std::string& head) const {
    return typeOfHead(head) == MzMLType_Unknown ? std::string() : typeName();
}

void Reader_mzML::read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
                       const util::gzip_index_options& options) const {
    results.push_back(std::make_shared<MSData>());
    read(filename, head, *results.back(), 0, options);
}

void Reader_mzML::read(const std::string& filename, const std::string& /*head*/, MSData& result, int runIndex,
                       const util::gzip_index_options& options) const {
    if (runIndex != 0) throw ReaderFail("[Reader_mzML::read] multiple runs not supported");

    std::shared_ptr<util::InputSource> source = openReaderStream(filename, options);
    if (!source) throw util::file_not_readable_error("[Reader_mzML::read] Unable to open file " + filename);

    const MzMLType type = typeOfStream(*source->stream());
    switch (type) {
        case MzMLType_indexedmzML:
            readHeader(source, result, true, imaging_);
            break;
        case MzMLType_mzML:
            readHeader(source, result, false, imaging_);
            break;
        default:
            throw util::unsupported_format_error("[MSDataFile::Reader_mzML] This isn't happening.");
    }

    addReaderMetadata(filename, result);
    recordReadFormat(result, *source, "mzML", result.version(), type == MzMLType_indexedmzML, true);
}

}  // namespace msdata
}  // namespace kavro
