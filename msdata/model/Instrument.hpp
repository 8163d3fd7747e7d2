// Instrument configurations and their components (source, analyzer, detector).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "msdata/model/Description.hpp"

namespace kavro {
namespace msdata {

enum ComponentType {
    ComponentType_Source = 0,
    ComponentType_Analyzer = 1,
    ComponentType_Detector = 2
};

struct Component : public ParamContainer {
    ComponentType type;
    int order;  // position given by the file

    Component(ComponentType type_ = ComponentType_Source, int order_ = 0) : type(type_), order(order_) {}
    Component(const Component&) = default;
    Component(Component&&) = default;
    Component& operator=(const Component&) = default;
    Component& operator=(Component&&) = default;
    virtual ~Component() = default;
};

// Components in file order. Each accessor takes a 0-based position among the components
// of one type and throws std::out_of_range when there are fewer.
struct ComponentList : public std::vector<Component> {
    Component& source(std::size_t index);
    const Component& source(std::size_t index) const;
    Component& analyzer(std::size_t index);
    const Component& analyzer(std::size_t index) const;
    Component& detector(std::size_t index);
    const Component& detector(std::size_t index) const;
};

struct InstrumentConfiguration : public ParamContainer {
    std::string id;
    ComponentList componentList;
    SoftwarePtr softwarePtr;
    ScanSettingsPtr scanSettingsPtr;  // reserved; no reader sets it

    explicit InstrumentConfiguration(const std::string& id_ = std::string()) : id(id_) {}
};
typedef std::shared_ptr<InstrumentConfiguration> InstrumentConfigurationPtr;

}  // namespace msdata
}  // namespace kavro
