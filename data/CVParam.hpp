// A controlled-vocabulary parameter: term, value text as read, unit term.
#pragma once
#include <cstddef>
#include <string>

#include "cv/CVID.hpp"
#include "data/Conversions.hpp"

namespace kavro {
namespace data {

struct CVParam {
    cv::CVID cvid;       // the term; CVID_Unknown in an empty parameter
    std::string value;   // text as read, possibly empty
    cv::CVID units;      // unit term; CVID_Unknown when none

    CVParam(cv::CVID cvid_ = cv::CVID_Unknown, const std::string& value_ = std::string(),
            cv::CVID units_ = cv::CVID_Unknown)
        : cvid(cvid_), value(value_), units(units_) {}
    CVParam(cv::CVID cvid_, const char* value_, cv::CVID units_ = cv::CVID_Unknown)
        : cvid(cvid_), value(value_), units(units_) {}
    // Stores the number as %.17g text.
    CVParam(cv::CVID cvid_, double value_, cv::CVID units_ = cv::CVID_Unknown)
        : cvid(cvid_), value(toText(value_)), units(units_) {}

    bool empty() const { return cvid == cv::CVID_Unknown; }

    // Value as double, int, std::size_t or std::string; an empty value gives zero.
    template <typename T>
    T valueAs() const;

    // Value converted to seconds by its unit (second, minute, hour); 0 for other units.
    double timeInSeconds() const;

    // The term name of cvid.
    std::string name() const;

    bool operator==(const CVParam& o) const {
        return cvid == o.cvid && value == o.value && units == o.units;
    }
    bool operator!=(const CVParam& o) const { return !(*this == o); }
};

// Shared by CVParam and UserParam.
template <typename T>
T valueAsText(const std::string& value);
template <>
inline double valueAsText<double>(const std::string& v) { return v.empty() ? 0.0 : toDouble(v); }
template <>
inline int valueAsText<int>(const std::string& v) { return v.empty() ? 0 : toInt(v); }
template <>
inline std::size_t valueAsText<std::size_t>(const std::string& v) { return v.empty() ? 0 : toUnsigned(v); }
template <>
inline std::string valueAsText<std::string>(const std::string& v) { return v; }

template <typename T>
T CVParam::valueAs() const { return valueAsText<T>(value); }

}  // namespace data
}  // namespace kavro
