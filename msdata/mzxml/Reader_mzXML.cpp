#include "msdata/mzxml/Reader_mzXML.hpp"

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mzxml/Serializer_mzXML.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"

namespace kavro {
namespace msdata {

namespace {

// Parses the document header from source into result and installs the spectrum list,
// which keeps source. The index stored in the file is used when it can be; otherwise the
// header is read again into the document as it was before the first pass, so that
// nothing the first pass added (source files, instrument configurations, software, data
// processing) is there twice, and the list indexes the document by scanning it.
// A source whose end is costly (a gzip file) is scanned from the start as its scans are
// read: its stored index lies behind inflating the whole file, and each entry is then
// confirmed by a seek that inflates again, where reading in order passes through it once.
void readHeader(const std::shared_ptr<util::InputSource>& source, MSData& result) {
    if (source->endIsCostly()) {
        Serializer_mzXML::Config config;
        config.indexed = false;
        config.scanAsRead = true;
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

// Whether the last 512 bytes of the stream hold an <indexOffset> other than 0 (which
// writers put where they wrote no index); the stream is left cleared, at offset 0.
bool endsWithIndexOffset(std::istream& is) {
    is.clear();
    is.seekg(0, std::ios_base::end);
    const std::streamoff size = is.tellg();
    const std::streamoff start = size > 512 ? size - 512 : 0;
    std::string tail(static_cast<std::size_t>(size > start ? size - start : 0), '\0');
    is.seekg(start);
    is.read(&tail[0], static_cast<std::streamsize>(tail.size()));
    const std::size_t tag = is ? tail.find("<indexOffset>") : std::string::npos;
    bool found = false;
    if (tag != std::string::npos) {
        const std::size_t first = tail.find_first_not_of(" \t\r\n", tag + 13);
        found = first != std::string::npos && tail[first] != '<' &&
                !(tail[first] == '0' && tail.find_first_not_of(" \t\r\n", first + 1) == tail.find('<', first));
    }
    is.clear();
    is.seekg(0);
    return found;
}

}  // namespace

bool Reader_mzXML::accepts(const FileHead& file) const {
    return file.root == "mzXML" || file.root == "msRun";
}

void Reader_mzXML::read(const FileSource& file, MSData& result) const {
    const std::shared_ptr<util::InputSource>& source = file.source();
    readHeader(source, result);

    addReaderMetadata(file.filename(), result);
    // The end of a gzip file lies behind inflating all of it: whether it holds an index is not looked at.
    const std::optional<bool> indexed =
        source->endIsCostly() ? std::nullopt : std::optional<bool>(endsWithIndexOffset(*source->stream()));
    recordReadFormat(result, *source, "mzXML", result.readRecord.version, indexed, false);

    SourceFile& sourceFile = *result.fileDescription.sourceFilePtrs.back();
    sourceFile.cvParams.push_back(CVParam(cv::MS_scan_number_only_nativeID_format));
    sourceFile.cvParams.push_back(CVParam(cv::MS_ISB_mzXML_file));
}

}  // namespace msdata
}  // namespace kavro
