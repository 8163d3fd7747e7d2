/*
 * Finds the document's default native-id format from its source files, with a fallback based on
 * the schema version.
 */
#include "msdata/model/MSData.hpp"

namespace kavro {
namespace msdata {

namespace {

cv::CVID formatOf(const SourceFilePtr& sourceFile) {
    if (!sourceFile) return cv::CVID_Unknown;
    return sourceFile->cvParamChild(cv::MS_native_spectrum_identifier_format).cvid;
}

}  // namespace

cv::CVID nativeIdFormat(const MSData& msd) {
    cv::CVID format = cv::CVID_Unknown;
    // Only one source file is consulted: when a default is set, the first listed file is not tried
    // even if the default has no format term.
    if (msd.run.defaultSourceFilePtr)
        format = formatOf(msd.run.defaultSourceFilePtr);
    else if (!msd.fileDescription.sourceFilePtrs.empty())
        format = formatOf(msd.fileDescription.sourceFilePtrs.front());
    if (format != cv::CVID_Unknown) return format;
    if (msd.version().compare(0, 3, "1.0") == 0) return cv::MS_scan_number_only_nativeID_format;
    return cv::CVID_Unknown;
}

}  // namespace msdata
}  // namespace kavro
