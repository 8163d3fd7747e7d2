/*
 * Looks up the n-th component of one type in a component list, counting only that type's entries
 * in file order. The three accessor pairs differ only in the type and the error message they pass
 * to one shared template, used for mutable and const access.
 */
#include "msdata/model/Instrument.hpp"

#include <stdexcept>

#include <boost/format.hpp>

namespace kavro {
namespace msdata {

namespace {

// The index-th component of one type; out_of_range formatted from message otherwise.
template <typename List, typename Ref>
Ref nthOfType(List& list, ComponentType type, std::size_t index, const char* message) {
    // found counts earlier matches, so it equals index exactly at the wanted one; for types
    // Source, Analyzer, Source and source index 1, the third entry is returned.
    std::size_t found = 0;
    for (auto& c : list) {
        if (c.type != type) continue;
        if (found == index) return c;
        ++found;
    }
    // At the end, found is the total count of that type and fills the message's second %d.
    throw std::out_of_range((boost::format(message) % index % found).str());
}

const char* const kSourceMessage = "[ComponentList::source] Source %d is out of range; only found %d sources";
const char* const kAnalyzerMessage =
    "[ComponentList::analyzer] Analyzer %d is out of range; only found %d analyzers";
const char* const kDetectorMessage =
    "[ComponentList::detector] Detector %d is out of range; only found %d detectors";

}  // namespace

Component& ComponentList::source(std::size_t index) {
    return nthOfType<ComponentList, Component&>(*this, ComponentType_Source, index, kSourceMessage);
}
const Component& ComponentList::source(std::size_t index) const {
    return nthOfType<const ComponentList, const Component&>(*this, ComponentType_Source, index, kSourceMessage);
}
Component& ComponentList::analyzer(std::size_t index) {
    return nthOfType<ComponentList, Component&>(*this, ComponentType_Analyzer, index, kAnalyzerMessage);
}
const Component& ComponentList::analyzer(std::size_t index) const {
    return nthOfType<const ComponentList, const Component&>(*this, ComponentType_Analyzer, index,
                                                            kAnalyzerMessage);
}
Component& ComponentList::detector(std::size_t index) {
    return nthOfType<ComponentList, Component&>(*this, ComponentType_Detector, index, kDetectorMessage);
}
const Component& ComponentList::detector(std::size_t index) const {
    return nthOfType<const ComponentList, const Component&>(*this, ComponentType_Detector, index,
                                                            kDetectorMessage);
}

}  // namespace msdata
}  // namespace kavro
