/*
 * Tests for the two legacy adapters, which turn free text into controlled-vocabulary terms or user
 * parameters and back. LegacyAdapter_Instrument works on an InstrumentConfiguration and its
 * components; LegacyAdapter_Software works on a Software object and on the processing methods in
 * an MSData that refer to it. The helpers give one shared translator, a configuration with one
 * component of each kind, and the text of any thrown exception, so each expected error is checked
 * word for word.
 */
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "cv/CVTermInfo.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"
#include "msdata/model/LegacyAdapter_Software.hpp"

using namespace kavro::msdata;
using namespace kavro::cv;
using kavro::data::CVTranslator;

namespace {

// A function-local static, so every test shares one translator that is built on first use.
const CVTranslator& translator() {
    static const CVTranslator t;
    return t;
}


// One source, one analyzer and one detector, at orders 1, 2 and 3, so source(0), analyzer(0) and
// detector(0) all exist.
InstrumentConfiguration fullConfiguration() {
    InstrumentConfiguration ic("ic");
    ic.componentList.emplace_back(ComponentType_Source, 1);
    ic.componentList.emplace_back(ComponentType_Analyzer, 2);
    ic.componentList.emplace_back(ComponentType_Detector, 3);
    return ic;
}

// Only std::exception is caught; anything else propagates. Returning "no exception" instead of
// failing lets EXPECT_EQ print a readable mismatch when nothing was thrown.
std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

// With no terms and no user parameters, every getter falls back to "Unknown".
TEST(LegacyAdapter_Instrument, UnknownWhenNothingIsStored) {
    InstrumentConfiguration ic = fullConfiguration();
    LegacyAdapter_Instrument a(ic, translator());
    EXPECT_EQ(a.manufacturer(), "Unknown");
    EXPECT_EQ(a.model(), "Unknown");
    EXPECT_EQ(a.ionisation(), "Unknown");
    EXPECT_EQ(a.analyzer(), "Unknown");
    EXPECT_EQ(a.detector(), "Unknown");

    // An empty user parameter value also reads "Unknown".
    ic.userParams.emplace_back("msModel", "");
    EXPECT_EQ(a.model(), "Unknown");
}

TEST(LegacyAdapter_Instrument, ModelTermGivesManufacturer) {
    InstrumentConfiguration ic("ic");
    ic.cvParams.emplace_back(MS_LTQ_FT);
    LegacyAdapter_Instrument a(ic, translator());
    EXPECT_EQ(a.manufacturer(), "Thermo Scientific");
    EXPECT_EQ(a.model(), "LTQ FT");

    // A model term found through a parameter group counts.
    InstrumentConfiguration viaGroup("ic");
    auto g = std::make_shared<ParamGroup>("g");
    g->cvParams.emplace_back(MS_LTQ_FT);
    viaGroup.paramGroupPtrs.push_back(g);
    EXPECT_EQ(LegacyAdapter_Instrument(viaGroup, translator()).manufacturer(), "Thermo Scientific");

    // The model term itself has no is_a parent.
    InstrumentConfiguration bare("ic");
    // A bare model term leaves manufacturer() without a parent name to work from, so it throws.
    bare.cvParams.emplace_back(MS_instrument_model);
    EXPECT_EQ(message([&] { LegacyAdapter_Instrument(bare, translator()).manufacturer(); }),
              "[LegacyAdapter_Instrument::manufacturer()] Model has no parents.");

    // The manufacturer is the first parent's name up to " instrument model", or all of it.
    const struct {
        CVID model;
        const char* manufacturer;
    } parents[] = {
        {MS_LTQ_FT, "Thermo Scientific"},
        {MS_Thermo_Scientific_instrument_model, "Thermo Fisher Scientific"},
        {MS_AB_SCIEX_instrument_model, "instrument model"},  // nothing to cut in "instrument model"
    };
    // Each row builds a fresh configuration that holds only the model term, so nothing else can
    // feed the manufacturer text.
    for (const auto& p : parents) {
        InstrumentConfiguration c("ic");
        c.cvParams.emplace_back(p.model);
        EXPECT_EQ(LegacyAdapter_Instrument(c, translator()).manufacturer(), p.manufacturer);
    }
}

TEST(LegacyAdapter_Instrument, ManufacturerAndModel) {
    InstrumentConfiguration ic("ic");
    ic.userParams.emplace_back("other", "kept");
    LegacyAdapter_Instrument a(ic, translator());

    // Unknown texts become user parameters. They are appended after the existing "other" entry,
    // manufacturer first, which gives a size of 3.
    a.manufacturerAndModel("Acme", "XYZ-1");
    ASSERT_EQ(ic.userParams.size(), 3u);
    EXPECT_EQ(ic.userParams[1], UserParam("msManufacturer", "Acme"));
    EXPECT_EQ(ic.userParams[2], UserParam("msModel", "XYZ-1"));
    EXPECT_EQ(a.manufacturer(), "Acme");
    EXPECT_EQ(a.model(), "XYZ-1");

    // A known model replaces the user parameters by the term; the manufacturer text is
    // then derived from the term.
    a.manufacturerAndModel("Thermo", "LTQ-FT");
    EXPECT_EQ(ic.userParams, std::vector<UserParam>{UserParam("other", "kept")});
    EXPECT_EQ(ic.cvParams, std::vector<CVParam>{CVParam(MS_LTQ_FT)});
    EXPECT_EQ(a.manufacturer(), "Thermo Scientific");

    // A text the translator knows, but not as a model, stays free text.
    a.manufacturerAndModel("Acme", "ion trap");
    EXPECT_TRUE(ic.cvParams.empty());
    EXPECT_EQ(a.model(), "ion trap");
}

TEST(LegacyAdapter_Instrument, ComponentTexts) {
    // The getter and setter share a name, so these member-pointer types pick the overload when the
    // table entries are initialised.
    typedef std::string (LegacyAdapter_Instrument::*Getter)() const;
    typedef void (LegacyAdapter_Instrument::*Setter)(const std::string&);
    const struct {
        const char* what;
        Getter get;
        Setter set;
        ComponentType type;
        const char* userParamName;
        const char* knownText;
        CVID knownTerm;
        const char* missingMessage;
    } cases[] = {
        {"ionisation", &LegacyAdapter_Instrument::ionisation, &LegacyAdapter_Instrument::ionisation,
         ComponentType_Source, "msIonisation", "ESI", MS_electrospray_ionization,
         "[ComponentList::source] Source 0 is out of range; only found 0 sources"},
        {"analyzer", &LegacyAdapter_Instrument::analyzer, &LegacyAdapter_Instrument::analyzer,
         ComponentType_Analyzer, "msMassAnalyzer", "TOF", MS_time_of_flight,
         "[ComponentList::analyzer] Analyzer 0 is out of range; only found 0 analyzers"},
        {"detector", &LegacyAdapter_Instrument::detector, &LegacyAdapter_Instrument::detector,
         ComponentType_Detector, "msDetector", "Electron Multiplier", MS_electron_multiplier,
         "[ComponentList::detector] Detector 0 is out of range; only found 0 detectors"},
    };
    // Each case gets its own configuration and adapter, so the cases cannot see one another's
    // parameters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentConfiguration ic = fullConfiguration();
        ic.componentList.emplace_back(c.type, 4);  // a second component of the type is never used
        LegacyAdapter_Instrument a(ic, translator());
        // A reference to the first component of this case's type; componentList is not resized
        // later in the iteration, so the reference stays valid.
        Component& first = c.type == ComponentType_Source     ? ic.componentList.source(0)
                           : c.type == ComponentType_Analyzer ? ic.componentList.analyzer(0)
                                                              : ic.componentList.detector(0);

        // Unknown text: user parameter; a known text of the wrong kind as well.
        (a.*c.set)("Homebrew 3000");
        EXPECT_EQ(first.userParams, std::vector<UserParam>{UserParam(c.userParamName, "Homebrew 3000")});
        EXPECT_EQ((a.*c.get)(), "Homebrew 3000");
        (a.*c.set)("LTQ FT");
        EXPECT_EQ(first.userParams, std::vector<UserParam>{UserParam(c.userParamName, "LTQ FT")});
        EXPECT_TRUE(first.cvParams.empty());

        // Known text: the term replaces the user parameter; other parameters stay.
        first.cvParams.emplace_back(MS_ms_level, "1");
        (a.*c.set)(c.knownText);
        EXPECT_TRUE(first.userParams.empty());
        EXPECT_EQ(first.cvParams, (std::vector<CVParam>{CVParam(MS_ms_level, "1"), CVParam(c.knownTerm)}));
        // The getter returns the term's name from termRecord, not the text that was given.
        EXPECT_EQ((a.*c.get)(), termRecord(c.knownTerm).name);
        EXPECT_TRUE(ic.componentList.back().empty());

        // Without a component of the type both directions throw.
        InstrumentConfiguration none("ic");
        LegacyAdapter_Instrument b(none, translator());
        EXPECT_EQ(message([&] { (b.*c.get)(); }), c.missingMessage);
        EXPECT_EQ(message([&] { (b.*c.set)("x"); }), c.missingMessage);
    }
}

TEST(LegacyAdapter_Software, Construction) {
    MSData msd;
    // A null Software pointer is rejected when the adapter is built, before any call.
    EXPECT_EQ(message([&] { LegacyAdapter_Software(SoftwarePtr(), msd, translator()); }),
              "[LegacyAdapter_Software] Null SoftwarePtr.");
}

TEST(LegacyAdapter_Software, TypeCreatesProcessingMethod) {
    MSData msd;
    auto sw = std::make_shared<Software>("sw1");
    LegacyAdapter_Software a(sw, msd, translator());
    // No processing method refers to sw yet, so one is created in a new DataProcessing whose id is
    // the software id followed by " processing".
    a.type("conversion");
    ASSERT_EQ(msd.dataProcessingPtrs.size(), 1u);
    const DataProcessing& dp = *msd.dataProcessingPtrs[0];
    EXPECT_EQ(dp.id, "sw1 processing");
    ASSERT_EQ(dp.processingMethods.size(), 1u);
    EXPECT_EQ(dp.processingMethods[0].softwarePtr, sw);
    EXPECT_EQ(dp.processingMethods[0].userParams, std::vector<UserParam>{UserParam("type", "conversion")});

    // Later calls reuse the method and replace the parameter.
    a.type("analysis");
    a.name("Homebrew Converter");
    a.version("1.2");
    ASSERT_EQ(msd.dataProcessingPtrs.size(), 1u);
    EXPECT_EQ(dp.processingMethods[0].userParams,
              (std::vector<UserParam>{UserParam("type", "analysis"), UserParam("name", "Homebrew Converter")}));
    EXPECT_EQ(sw->version, "1.2");
}

TEST(LegacyAdapter_Software, ExistingProcessingMethodIsFound) {
    MSData msd;
    auto sw = std::make_shared<Software>();  // no id needed when a method refers to it
    auto dp = std::make_shared<DataProcessing>("dp");
    dp->processingMethods.resize(2);
    dp->processingMethods[1].softwarePtr = sw;
    // The null entry comes first, so the search must skip null pointers and then find the method
    // at index 1 of the second entry.
    msd.dataProcessingPtrs = {nullptr, dp};
    LegacyAdapter_Software(sw, msd, translator()).type("conversion");
    EXPECT_EQ(msd.dataProcessingPtrs.size(), 2u);
    EXPECT_TRUE(dp->processingMethods[0].userParams.empty());
    EXPECT_EQ(dp->processingMethods[1].userParams, std::vector<UserParam>{UserParam("type", "conversion")});

    // Another object with the same id does not count.
    auto other = std::make_shared<Software>();
    EXPECT_EQ(message([&] { LegacyAdapter_Software(other, msd, translator()).type("x"); }),
              "[LegacyAdapter_Software::getProcessingMethod()] Software::id not set.");
    EXPECT_EQ(msd.dataProcessingPtrs.size(), 2u);
}

TEST(LegacyAdapter_Software, KnownNameReplacesEveryParameter) {
    MSData msd;
    auto sw = std::make_shared<Software>("sw1");
    sw->cvParams.emplace_back(MS_ms_level, "1");
    sw->userParams.emplace_back("old", "x");
    sw->paramGroupPtrs.push_back(std::make_shared<ParamGroup>("g"));
    LegacyAdapter_Software a(sw, msd, translator());
    // A known name clears every term, user parameter and group on the software and leaves one
    // term. No processing method is needed for it.
    a.name("kavro");
    EXPECT_EQ(sw->cvParams, std::vector<CVParam>{CVParam(MS_kavro)});
    EXPECT_TRUE(sw->userParams.empty());
    EXPECT_TRUE(sw->paramGroupPtrs.empty());
    EXPECT_TRUE(msd.dataProcessingPtrs.empty());  // no processing method needed

    // An unknown name clears the software too, and goes to the processing method.
    a.name("Homebrew");
    EXPECT_TRUE(sw->empty());
    ASSERT_EQ(msd.dataProcessingPtrs.size(), 1u);
    EXPECT_EQ(msd.dataProcessingPtrs[0]->processingMethods[0].userParams,
              std::vector<UserParam>{UserParam("name", "Homebrew")});
}

TEST(LegacyAdapter, KeepTheTranslatorAlive) {
    // Adapters built from a temporary translator still translate afterwards.
    InstrumentConfiguration ic = fullConfiguration();
    // The translator is a temporary that ends with this statement; the later calls show that the
    // adapter still translates.
    LegacyAdapter_Instrument instrument(ic, CVTranslator());
    instrument.analyzer("ITMS");
    // "ITMS" is stored as a term, and the getter reads that term's name back rather than the text
    // that was given.
    EXPECT_EQ(instrument.analyzer(), "ion trap");

    MSData msd;
    auto sw = std::make_shared<Software>("sw1");
    LegacyAdapter_Software software(sw, msd, CVTranslator());
    software.name("kavro");
    EXPECT_EQ(sw->cvParams, std::vector<CVParam>{CVParam(MS_kavro)});
}
