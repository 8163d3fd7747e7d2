#include "msdata/mzxml/Reader_mzXML.hpp"

#include <stdexcept>

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mzxml/Serializer_mzXML.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"
#include "msdata/reader/XMLRootElement.hpp"

namespace kavro {
namespace msdata {

namespace {

// Parses the document header from source into result and installs the spectrum list,
// which keeps source. The index stored in the file is used when it can be; otherwise the
// header is read again into the document as it was before the first pass, so that
// nothing the first pass added (source files, instrument configurations, software, data
// processing) is there twice, and the list indexes the document by scanning it.
// A source whose end is costly (a gzip file) is scanned from the start: its stored index
// lies behind inflating the whole file, and each entry is then confirmed by a seek that
// inflates again, where one scan passes through it once.
void readHeader(const std::shared_ptr<util::InputSource>& source, MSData& result) {
    if (source->endIsCostly()) {
        Serializer_mzXML::Config config;
        config.indexed = false;
        Serializer_mzXML(config).read(source, result);
        return;
    }
    const MSData before = result;
    try {
        Serializer_mzXML().read(source, result);
    } catch (const SpectrumList_mzXML::index_not_found&) {
        result = before;
        source->stream()->clear();
        source->stream()->seekg(0);
        Serializer_mzXML::Config config;
        config.indexed = false;
        Serializer_mzXML(config).read(source, result);
    }
}

}  // namespace

std::string Reader_mzXML::recognize(const std::string& /*filename*/, const std::string& head) const {
    try {
        std::string root = GetXMLRootElement(head);
        if (root == "mzXML" || root == "msRun") return typeName();
    } catch (const std::runtime_error&) {
    }
    return std::string();
}

void Reader_mzXML::read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
                        const util::gzip_index_options& options) const {
    results.push_back(std::make_shared<MSData>());
    read(filename, head, *results.back(), 0, options);
}

void Reader_mzXML::read(const std::string& filename, const std::string& /*head*/, MSData& result, int runIndex,
                        const util::gzip_index_options& options) const {
    if (runIndex != 0) throw ReaderFail("[Reader_mzXML::read] multiple runs not supported");

    std::shared_ptr<util::InputSource> source = openReaderStream(filename, options);
    if (!source) throw util::file_not_readable_error("[Reader_mzXML::read] Unable to open file " + filename);

    readHeader(source, result);

    addReaderMetadata(filename, result);

    SourceFile& sourceFile = *result.fileDescription.sourceFilePtrs.back();
    sourceFile.cvParams.push_back(CVParam(cv::MS_scan_number_only_nativeID_format));
    sourceFile.cvParams.push_back(CVParam(cv::MS_ISB_mzXML_file));
}

}  // namespace msdata
}  // namespace kavro
