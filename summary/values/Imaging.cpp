/*
 * Reads imzML pixel positions and image geometry from CV params. Parsers that fall back to 0 feed
 * pixelOf and imageGeometryOf, which treat 0 as not stated.
 */
#include "summary/values/Imaging.hpp"

#include <cstdlib>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace summary {

namespace {

// The whole number of 1 or more the term states; 0 for anything else.
long positive(const data::ParamContainer& p, cv::CVID term) {
    const std::string v = p.cvParam(term).value;
    // Over 12 digits fits a long, so it cannot overflow. Signs, spaces and decimals give 0, and
    // "007" gives 7.
    if (v.empty() || v.size() > 12) return 0;
    long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

double number(const data::ParamContainer& p, cv::CVID term) {
    const std::string v = p.cvParam(term).value;
    if (v.empty()) return 0;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // The whole text must parse as a value of zero or more: "10.5" gives 10.5, while "10.5um",
    // "-3" and "nan" give 0.
    return end && *end == '\0' && d >= 0 ? d : 0;
}

}  // namespace

std::optional<Pixel> pixelOf(const msdata::Spectrum& spectrum) {
    // Only the first scan is read.
    if (spectrum.scanList.scans.empty()) return std::nullopt;
    const msdata::Scan& scan = spectrum.scanList.scans.front();
    Pixel p;
    p.x = positive(scan, cv::IMS_position_x);
    p.y = positive(scan, cv::IMS_position_y);
    p.z = positive(scan, cv::IMS_position_z);
    // z is not required and may stay 0, but x and y must both be 1 or more.
    if (p.x == 0 || p.y == 0) return std::nullopt;
    return p;
}

ImageGeometry imageGeometryOf(const msdata::MSData& msd) {
    ImageGeometry g;
    const data::ParamContainer& content = msd.fileDescription.fileContent;
    if (content.hasCVParam(cv::IMS_continuous)) g.storage = "continuous";
    else if (content.hasCVParam(cv::IMS_processed)) g.storage = "processed";
    if (msd.scanSettingsPtrs.empty() || !msd.scanSettingsPtrs.front()) return g;
    const msdata::ScanSettings& s = *msd.scanSettingsPtrs.front();
    g.width = static_cast<std::size_t>(positive(s, cv::IMS_max_count_of_pixels_x));
    g.height = static_cast<std::size_t>(positive(s, cv::IMS_max_count_of_pixels_y));
    g.pixelSizeX = number(s, cv::IMS_pixel_size__x_);
    // A stated but unparsable y size gives 0 rather than falling back to x.
    g.pixelSizeY = s.hasCVParam(cv::IMS_pixel_size_y) ? number(s, cv::IMS_pixel_size_y) : g.pixelSizeX;
    g.maxDimensionX = number(s, cv::IMS_max_dimension_x);
    g.maxDimensionY = number(s, cv::IMS_max_dimension_y);
    // Imaging terms that carry no value are kept by name, in the scan settings' param order.
    for (const data::CVParam& p : s.cvParams)
        if (cv::prefixOf(p.cvid) == cv::CVPrefix_IMS && p.value.empty()) g.scanPattern.push_back(p.name());
    return g;
}

}  // namespace summary
}  // namespace kavro
