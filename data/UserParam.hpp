// A free-text parameter: name, value, type name and unit term.
#pragma once
#include <string>

#include "data/CVParam.hpp"

namespace kavro {
namespace data {

struct UserParam {
    std::string name;
    std::string value;
    std::string type;  // type name the file gives, else empty
    cv::CVID units;    // CVID_Unknown when none

    UserParam(const std::string& name_ = std::string(), const std::string& value_ = std::string(),
              const std::string& type_ = std::string(), cv::CVID units_ = cv::CVID_Unknown)
        : name(name_), value(value_), type(type_), units(units_) {}

    bool empty() const { return name.empty() && value.empty() && type.empty() && units == cv::CVID_Unknown; }

    template <typename T>
    T valueAs() const { return valueAsText<T>(value); }

    bool operator==(const UserParam& o) const {
        return name == o.name && value == o.value && type == o.type && units == o.units;
    }
    bool operator!=(const UserParam& o) const { return !(*this == o); }
};

}  // namespace data
}  // namespace kavro
