/*
 * Recognises MGF files by their name alone, reads them through Serializer_MGF, and adds reader
 * metadata plus the native ID format and file type terms to the source file.
 */
#include "msdata/mgf/Reader_MGF.hpp"

#include <stdexcept>

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mgf/Serializer_MGF.hpp"

namespace kavro {
namespace msdata {

namespace {

// Lowers ASCII letters only, so ".MGF" matches, and other bytes stay as they are.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool Reader_MGF::accepts(const FileHead& file) const {
    const std::string& filename = file.filename;
    std::string extension = lowerCase(fileExtension(filename));
    // "x.mgf.gz" is an MGF file when its content is gzip, as the source reads it.
    if (extension == ".gz" && file.compressed)
        extension = lowerCase(fileExtension(filename.substr(0, filename.size() - extension.size())));
    return extension == ".mgf";
}

void Reader_MGF::read(const FileSource& file, MSData& result) const {
    Serializer_MGF().read(file.source(), result);

    addReaderMetadata(file.filename(), result);
    recordReadFormat(result, *file.source(), "MGF", std::string(), false, false);

    // Uses the last source file entry in the list after the calls above.
    SourceFile& sourceFile = *result.fileDescription.sourceFilePtrs.back();
    sourceFile.cvParams.push_back(CVParam(cv::MS_multiple_peak_list_nativeID_format));
    sourceFile.cvParams.push_back(CVParam(cv::MS_Mascot_MGF_file));
}

}  // namespace msdata
}  // namespace kavro
