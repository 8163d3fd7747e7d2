/*
 * Maps an instrument configuration to and from five legacy free texts. Reading takes the name of a
 * term below a fixed parent, else a user parameter with a fixed name, else "Unknown". Writing
 * first removes every term below that parent and that user parameter, then adds one term if the
 * translator maps the text below the parent, else a user parameter. Ionisation, analyzer and
 * detector use the first source, analyzer or detector component, which must exist; manufacturer
 * and model share the model term, so they are written together.
 */
#include "msdata/model/LegacyAdapter_Instrument.hpp"

#include <algorithm>

#include "cv/CVTermInfo.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

const char kManufacturer[] = "msManufacturer";
const char kModel[] = "msModel";
const char kIonisation[] = "msIonisation";
const char kAnalyzer[] = "msMassAnalyzer";
const char kDetector[] = "msDetector";
const char kUnknown[] = "Unknown";

// The term below parent as its name, else the user parameter's value, else "Unknown".
std::string readText(const ParamContainer& c, cv::CVID parent, const std::string& userParamName) {
    // An empty result means no term below parent, so the user parameter is tried next; an empty
    // value there counts as unset.
    CVParam p = c.cvParamChild(parent);
    if (!p.empty()) return cv::termRecord(p.cvid).name;
    std::string value = c.userParam(userParamName).value;
    return value.empty() ? kUnknown : value;
}

void removeTermsBelow(ParamContainer& c, cv::CVID parent) {
    auto& v = c.cvParams;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const CVParam& p) { return cv::isDescendantOf(p.cvid, parent); }),
            v.end());
}

void removeUserParams(ParamContainer& c, const std::string& name) {
    auto& v = c.userParams;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const UserParam& p) { return p.name == name; }), v.end());
}

// Stores text as a term when the translator maps it below parent, else as a user parameter.
void writeText(ParamContainer& c, cv::CVID parent, const std::string& userParamName, const std::string& text,
               const data::CVTranslator& translator) {
    // Removing both forms first leaves at most one stored value, so a term written earlier cannot
    // outlive a later text stored as a user parameter, or the reverse.
    removeTermsBelow(c, parent);
    removeUserParams(c, userParamName);
    const cv::CVID t = translator.translate(text);
    // A text that translates to an unknown term, or to a term elsewhere in the vocabulary, is not
    // below parent and is kept verbatim as the user parameter.
    if (cv::isDescendantOf(t, parent))
        c.cvParams.emplace_back(t);
    else
        c.userParams.emplace_back(userParamName, text);
}

}  // namespace

class LegacyAdapter_Instrument::Impl {
public:
    Impl(InstrumentConfiguration& ic, const data::CVTranslator& translator) : ic(ic), translator(translator) {}
    InstrumentConfiguration& ic;
    const data::CVTranslator translator;  // a handle sharing the caller's map
};

LegacyAdapter_Instrument::LegacyAdapter_Instrument(InstrumentConfiguration& instrumentConfiguration,
                                                   const data::CVTranslator& cvTranslator)
    : impl_(std::make_shared<Impl>(instrumentConfiguration, cvTranslator)) {}

std::string LegacyAdapter_Instrument::manufacturer() const {
    CVParam model = impl_->ic.cvParamChild(cv::MS_instrument_model);
    // Without a model term, the manufacturer can only come from its own user parameter.
    if (model.empty()) {
        std::string value = impl_->ic.userParam(kManufacturer).value;
        return value.empty() ? kUnknown : value;
    }
    const cv::CVTermRecord& term = cv::termRecord(model.cvid);
    if (term.isAParents.empty())
        throw util::malformed_data_error("[LegacyAdapter_Instrument::manufacturer()] Model has no parents.");
    // The vendor is the first parent at or below "instrument model": newer models name an
    // instrument class first, every 2.30 model has its vendor as its only parent.
    const auto vendor = std::find_if(term.isAParents.begin(), term.isAParents.end(),
                                     [](cv::CVID p) { return cv::isDescendantOf(p, cv::MS_instrument_model); });
    // When no parent lies below instrument model, the first parent is named instead.
    std::string name = cv::termRecord(vendor != term.isAParents.end() ? *vendor : term.isAParents.front()).name;
    const std::size_t cut = name.find(" instrument model");
    // Cuts " instrument model" and anything after it, so a vendor term named "X instrument model"
    // yields "X".
    if (cut != std::string::npos) name.erase(cut);
    return name;
}

std::string LegacyAdapter_Instrument::model() const {
    return readText(impl_->ic, cv::MS_instrument_model, kModel);
}

std::string LegacyAdapter_Instrument::ionisation() const {
    return readText(impl_->ic.componentList.source(0), cv::MS_ionization_type, kIonisation);
}

std::string LegacyAdapter_Instrument::analyzer() const {
    return readText(impl_->ic.componentList.analyzer(0), cv::MS_mass_analyzer_type, kAnalyzer);
}

std::string LegacyAdapter_Instrument::detector() const {
    return readText(impl_->ic.componentList.detector(0), cv::MS_detector_type, kDetector);
}

void LegacyAdapter_Instrument::manufacturerAndModel(const std::string& manufacturer, const std::string& model) {
    InstrumentConfiguration& ic = impl_->ic;
    removeTermsBelow(ic, cv::MS_instrument_model);
    removeUserParams(ic, kManufacturer);
    removeUserParams(ic, kModel);
    const cv::CVID t = impl_->translator.translate(model);
    // A model the translator maps to an instrument-model term is stored alone, since
    // manufacturer() derives the vendor from that term's parents, and the manufacturer text is
    // dropped; otherwise both texts go to their user parameters.
    if (cv::isDescendantOf(t, cv::MS_instrument_model)) {
        ic.cvParams.emplace_back(t);
    } else {
        ic.userParams.emplace_back(kManufacturer, manufacturer);
        ic.userParams.emplace_back(kModel, model);
    }
}

void LegacyAdapter_Instrument::ionisation(const std::string& text) {
    writeText(impl_->ic.componentList.source(0), cv::MS_ionization_type, kIonisation, text, impl_->translator);
}

void LegacyAdapter_Instrument::analyzer(const std::string& text) {
    writeText(impl_->ic.componentList.analyzer(0), cv::MS_mass_analyzer_type, kAnalyzer, text, impl_->translator);
}

void LegacyAdapter_Instrument::detector(const std::string& text) {
    writeText(impl_->ic.componentList.detector(0), cv::MS_detector_type, kDetector, text, impl_->translator);
}

}  // namespace msdata
}  // namespace kavro
