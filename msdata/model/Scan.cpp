#include "msdata/model/Scan.hpp"

namespace kavro {
namespace msdata {

ScanWindow::ScanWindow(double low, double high, cv::CVID units) {
    cvParams.emplace_back(cv::MS_scan_window_lower_limit, low, units);
    cvParams.emplace_back(cv::MS_scan_window_upper_limit, high, units);
}

}  // namespace msdata
}  // namespace kavro
