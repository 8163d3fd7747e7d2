#include "msdata/mgf/Reader_MGF.hpp"

#include <stdexcept>

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mgf/Serializer_MGF.hpp"
#include "util/random_access_compressed_ifstream.hpp"

namespace kavro {
namespace msdata {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string Reader_MGF::recognize(const std::string& filename, const std::string& /*head*/) const {
    std::string extension = lowerCase(fileExtension(filename));
    // "x.mgf.gz" is an MGF file when its content is gzip, as the stream reads it.
    if (extension == ".gz" &&
        util::random_access_compressed_ifstream(filename).compressionType() ==
            util::random_access_compressed_ifstream::CompressionType_GZIP)
        extension = lowerCase(fileExtension(filename.substr(0, filename.size() - extension.size())));
    return extension == ".mgf" ? typeName() : std::string();
}

void Reader_MGF::read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
                      const util::gzip_index_options& options) const {
    results.push_back(std::make_shared<MSData>());
    read(filename, head, *results.back(), 0, options);
}

void Reader_MGF::read(const std::string& filename, const std::string& /*head*/, MSData& result, int runIndex,
                      const util::gzip_index_options& options) const {
    if (runIndex != 0) throw ReaderFail("[Reader_MGF::read] multiple runs not supported");

    std::shared_ptr<util::InputSource> source = openReaderStream(filename, options);
    if (!source) throw util::file_not_readable_error("[Reader_MGF::read] Unable to open file " + filename);

    Serializer_MGF().read(source, result);

    addReaderMetadata(filename, result);
    recordReadFormat(result, *source, "MGF", std::string(), false, false);

    SourceFile& sourceFile = *result.fileDescription.sourceFilePtrs.back();
    sourceFile.cvParams.push_back(CVParam(cv::MS_multiple_peak_list_nativeID_format));
    sourceFile.cvParams.push_back(CVParam(cv::MS_Mascot_MGF_file));
}

}  // namespace msdata
}  // namespace kavro
