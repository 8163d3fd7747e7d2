// The manufacturer the legacy instrument record gives for every model term of the 2.30
// tables stays what the rule before the newer terms gave: the first is_a parent's name
// up to " instrument model". (Newer models, whose first parent may be an instrument
// class, are read from fixtures in tests/binding/NewerInstrumentModelsTest.cpp.)
#include <string>

#include <gtest/gtest.h>

#include "cv/CVTermInfo.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"

using namespace kavro::msdata;
using namespace kavro::cv;

namespace {

// The rule as it was, copied: first parent, cut at " instrument model".
std::string firstParentRule(CVID model) {
    const CVTermRecord& term = termRecord(model);
    if (term.isAParents.empty()) return "[LegacyAdapter_Instrument::manufacturer()] Model has no parents.";
    std::string name = termRecord(term.isAParents.front()).name;
    const std::size_t cut = name.find(" instrument model");
    if (cut != std::string::npos) name.erase(cut);
    return name;
}

}  // namespace

TEST(LegacyAdapter_Instrument, EveryTwoThirtyModelKeepsItsManufacturer) {
    const kavro::data::CVTranslator translator;
    int models = 0;
    for (CVID model : allCVIDs()) {
        if (!isDescendantOf(model, MS_instrument_model)) continue;
        ++models;
        InstrumentConfiguration ic("ic");
        ic.cvParams.emplace_back(model);
        std::string got;
        try {
            got = LegacyAdapter_Instrument(ic, translator).manufacturer();
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, firstParentRule(model)) << termRecord(model).accession << " " << termRecord(model).name;
    }
    EXPECT_GT(models, 100);  // the loop saw the model branch, not an empty table
}
