#include "summary/values/InstrumentRecord.hpp"

#include <exception>
#include <optional>

#include "cv/CVTermInfo.hpp"
#include "cv/NewerNames.hpp"
#include "data/CVTranslator.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"

namespace kavro {
namespace summary {

namespace {

// The free-text translator, built once for the process (1,700 keys); copies share it.
const data::CVTranslator& translator() {
    static const data::CVTranslator shared;
    return shared;
}

template <typename F>
std::string read(Unknowns unknowns, F&& text) {
    if (unknowns == Unknowns::AsStored)
        return text();
    try {
        std::string t = text();
        return t == "Unknown" ? std::string() : t;
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace

namespace {

// The first configuration; null when the document has none.
const msdata::InstrumentConfiguration* firstConfiguration(const msdata::MSData& msd) {
    return msd.instrumentConfigurationPtrs.empty() ? nullptr : msd.instrumentConfigurationPtrs.front().get();
}

struct VendorAndModel {
    std::string manufacturer;
    std::string model;  // empty for a bare vendor term
};

// The vendor name in a vendor term's name ("SCIEX" of "SCIEX instrument model"); empty
// when the name is no vendor term's.
std::string vendorIn(const std::string& name) {
    static const std::string suffix = " instrument model";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    return name.substr(0, name.size() - suffix.size());
}

// Manufacturer and model where the model term needs other names than the legacy adapter
// reads: a bare vendor term names the vendor and no model; a model only the newer
// vocabulary holds is named, with its vendor, as that vocabulary names them. Empty
// otherwise.
std::optional<VendorAndModel> vendorAndModel(const msdata::InstrumentConfiguration& ic) {
    const data::CVParam term = ic.cvParamChild(cv::MS_instrument_model);
    if (term.empty()) return std::nullopt;
    const bool newer = cv::onlyInNewerRelease(term.cvid);
    const std::string& name = newer ? cv::newerName(term.cvid) : cv::termRecord(term.cvid).name;
    std::string vendor = vendorIn(name);
    if (!vendor.empty()) return VendorAndModel{vendor, std::string()};
    if (!newer) return std::nullopt;
    // The vendor is the first parent at or below "instrument model" (newer models name an
    // instrument class first).
    for (cv::CVID parent : cv::termRecord(term.cvid).isAParents) {
        if (parent == cv::MS_instrument_model || !cv::isDescendantOf(parent, cv::MS_instrument_model)) continue;
        const std::string& parentName = cv::newerName(parent);
        vendor = vendorIn(parentName);
        return VendorAndModel{vendor.empty() ? parentName : vendor, name};
    }
    return std::nullopt;
}

}  // namespace

void readInstrument(const msdata::MSData& msd, Unknowns unknowns,
                    const std::function<void(InstrumentText, std::string)>& take) {
    const msdata::InstrumentConfiguration* given = firstConfiguration(msd);
    if (!given && unknowns == Unknowns::Empty) {
        for (InstrumentText t : {InstrumentText::Manufacturer, InstrumentText::Model, InstrumentText::Ionisation,
                                 InstrumentText::Analyzer, InstrumentText::Detector})
            take(t, std::string());
        return;
    }
    msdata::InstrumentConfiguration configuration;
    if (given)
        configuration = *given;
    const msdata::LegacyAdapter_Instrument adapter(configuration, translator());
    if (const std::optional<VendorAndModel> named = vendorAndModel(configuration)) {
        take(InstrumentText::Manufacturer, named->manufacturer);
        take(InstrumentText::Model, named->model.empty() && unknowns == Unknowns::AsStored ? "Unknown" : named->model);
    } else {
        take(InstrumentText::Manufacturer, read(unknowns, [&] { return adapter.manufacturer(); }));
        take(InstrumentText::Model, read(unknowns, [&] { return adapter.model(); }));
    }
    take(InstrumentText::Ionisation, read(unknowns, [&] { return adapter.ionisation(); }));
    take(InstrumentText::Analyzer, read(unknowns, [&] { return adapter.analyzer(); }));
    take(InstrumentText::Detector, read(unknowns, [&] { return adapter.detector(); }));
}

InstrumentSummary instrumentOf(const msdata::MSData& msd, Unknowns unknowns) {
    InstrumentSummary r;
    if (const msdata::InstrumentConfiguration* given = firstConfiguration(msd))
        r.id = given->id;
    std::string* const texts[] = {&r.manufacturer, &r.model, &r.ionisation, &r.analyzer, &r.detector};
    readInstrument(msd, unknowns, [&](InstrumentText t, std::string text) { *texts[static_cast<int>(t)] = std::move(text); });
    return r;
}

}  // namespace summary
}  // namespace kavro
