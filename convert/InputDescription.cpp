#include "convert/InputDescription.hpp"

#include <filesystem>
#include <memory>

#include "cv/CVTermInfo.hpp"
#include "msdata/reader/ReaderMetadata.hpp"
#include "util/SHA1Calculator.hpp"

namespace kavro {
namespace convert {

namespace {

// The file format term of the format the reader read (ReadRecord::format).
cv::CVID formatTerm(const std::string& readFormat) {
    if (readFormat == "mzML") return cv::MS_mzML_file;
    if (readFormat == "mzXML") return cv::MS_ISB_mzXML_file;
    if (readFormat == "MGF") return cv::MS_Mascot_MGF_file;
    if (readFormat == "BTDX") return cv::MS_Bruker_XML_file;
    return cv::CVID_Unknown;
}

}  // namespace

void describeInput(const std::string& input, msdata::MSData& header, const std::string& digest) {
    const cv::CVID idFormat = msdata::nativeIdFormat(header);
    const std::string name = std::filesystem::path(input).filename().string();
    std::vector<msdata::SourceFilePtr>& entries = header.fileDescription.sourceFilePtrs;
    msdata::SourceFilePtr entry;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (*it && (*it)->name == name) {
            *it = entry = std::make_shared<msdata::SourceFile>(**it);
            break;
        }
    if (!entry) entry = msdata::appendSourceFile(input, header);
    const cv::CVID format = formatTerm(header.readRecord.format);
    if (format != cv::CVID_Unknown && entry->cvParamChild(cv::MS_file_format).empty() && !entry->hasCVParam(format))
        entry->cvParams.push_back(msdata::CVParam(format));
    // The vocabulary's rules want an id format on every source file: ids of no format
    // it names are said to be so (which readers take as they take none).
    if (entry->cvParamChild(cv::MS_native_spectrum_identifier_format).empty())
        entry->cvParams.push_back(msdata::CVParam(idFormat != cv::CVID_Unknown ? idFormat : cv::MS_no_nativeID_format));
    if (!entry->hasCVParam(cv::MS_SHA_1))
        entry->cvParams.push_back(
            msdata::CVParam(cv::MS_SHA_1, digest.empty() ? util::SHA1Calculator::digestOfFile(input) : digest));
}

}  // namespace convert
}  // namespace kavro
