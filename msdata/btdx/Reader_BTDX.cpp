#include "msdata/btdx/Reader_BTDX.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/btdx/SpectrumList_BTDX.hpp"
#include "msdata/reader/ReaderMetadata.hpp"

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

bool Reader_BTDX::accepts(const FileHead& file) const { return file.root == "root"; }

void Reader_BTDX::read(const FileSource& file, MSData& result) const {
    readDocument(file.filename(), file.source(), result);
}

}  // namespace msdata
}  // namespace kavro
