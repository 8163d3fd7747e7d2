/*
 * Converts a parameter's value to seconds according to its unit term, and looks up its term name
 * in the vocabulary records.
 */
#include "data/CVParam.hpp"

#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace data {

double CVParam::timeInSeconds() const {
    using namespace cv;
    // Second and minute may be UO or MS terms, but hour only UO; any other unit, CVID_Unknown
    // included, gives 0, while "2" in minutes gives 120.
    switch (units) {
        case UO_second:
        case MS_second:
            return valueAs<double>();
        case UO_minute:
        case MS_minute:
            return valueAs<double>() * 60;
        case UO_hour:
            return valueAs<double>() * 3600;
        default:
            return 0;
    }
}

std::string CVParam::name() const { return cv::termRecord(cvid).name; }

}  // namespace data
}  // namespace kavro
