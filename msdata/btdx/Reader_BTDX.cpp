#include "msdata/btdx/Reader_BTDX.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/btdx/SpectrumList_BTDX.hpp"
#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/reader/XMLRootElement.hpp"

namespace kavro {
namespace msdata {

namespace {

// "file:///" + the directory part of filename made absolute against the current
// directory ("file:///." when there is none). The leading "/" of an absolute POSIX path
// stands for the third slash, so /data/run.xml gives file:///data and not file:////data.
std::string sourceFileLocation(const std::filesystem::path& path) {
    std::string directory;
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(parent, ec);
        if (!ec) directory = absolute.string();
    }
    if (directory.empty()) directory = ".";
    if (directory[0] == '/') directory.erase(0, 1);
    return "file:///" + directory;
}

// Builds the document header (there is none in the file), its own provenance included,
// and installs the spectrum list, which keeps source.
void readDocument(const std::string& filename, const std::shared_ptr<util::InputSource>& source, MSData& result) {
    result.fileDescription.fileContent.set(cv::MS_MSn_spectrum);
    result.fileDescription.fileContent.set(cv::MS_centroid_spectrum);

    const std::filesystem::path path(filename);
    result.fileDescription.sourceFilePtrs.push_back(
        std::make_shared<SourceFile>("BTDX1", path.filename().string(), sourceFileLocation(path)));
    result.readRecord.sourceFile = result.fileDescription.sourceFilePtrs.back();
    recordReadFormat(result, *source, "BTDX", std::string(), false, false);

    result.id = path.stem().string();
    result.run.id = result.id;

    result.run.spectrumListPtr = SpectrumList_BTDX::create(source, result);
    result.run.chromatogramListPtr = std::make_shared<ChromatogramListSimple>();
}

}  // namespace

std::string Reader_BTDX::recognize(const std::string& /*filename*/, const std::string& head) const {
    try {
        if (GetXMLRootElement(head) == "root") return typeName();
    } catch (const std::runtime_error&) {
    }
    return std::string();
}

void Reader_BTDX::read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
                       const util::gzip_index_options& options) const {
    results.push_back(std::make_shared<MSData>());
    read(filename, head, *results.back(), 0, options);
}

void Reader_BTDX::read(const std::string& filename, const std::string& /*head*/, MSData& result, int runIndex,
                       const util::gzip_index_options& options) const {
    if (runIndex != 0) throw ReaderFail("[Reader_BTDX::read] multiple runs not supported");

    std::shared_ptr<util::InputSource> source = openReaderStream(filename, options);
    if (!source) throw util::file_not_readable_error("[Reader_BTDX::read] Unable to open file " + filename);

    readDocument(filename, source, result);
}

}  // namespace msdata
}  // namespace kavro
