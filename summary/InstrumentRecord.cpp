/*
 * Reads the five instrument texts of a document's first instrument configuration through a legacy
 * adapter and hands each one to a callback, or gathers them into an InstrumentSummary. Unknowns
 * chooses between the adapter's text as it comes and a cleaned form, in which "Unknown" and any
 * failure of the adapter become empty. Every adapter shares one translator, built on first use.
 */
#include "summary/InstrumentRecord.hpp"

#include <exception>

#include "data/CVTranslator.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"

namespace kavro {
namespace summary {

namespace {

// The free-text translator, built once for the process (1,700 keys); copies share it.
const data::CVTranslator& translator() {
    // A function-local static, so it is built on the first call, its construction is thread-safe,
    // and every later call returns the same object.
    static const data::CVTranslator shared;
    return shared;
}

// With AsStored, both the text and any exception pass through unchanged; otherwise "Unknown" and
// any std::exception both become an empty string.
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
    // Only the front configuration is read; any later ones are ignored.
    return msd.instrumentConfigurationPtrs.empty() ? nullptr : msd.instrumentConfigurationPtrs.front().get();
}

}  // namespace

void readInstrument(const msdata::MSData& msd, Unknowns unknowns,
                    const std::function<void(InstrumentText, std::string)>& take) {
    const msdata::InstrumentConfiguration* given = firstConfiguration(msd);
    // Empty with no configuration yields five empty texts without building an adapter; AsStored
    // with no configuration instead reads a default-constructed configuration.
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
    take(InstrumentText::Manufacturer, read(unknowns, [&] { return adapter.manufacturer(); }));
    take(InstrumentText::Model, read(unknowns, [&] { return adapter.model(); }));
    take(InstrumentText::Ionisation, read(unknowns, [&] { return adapter.ionisation(); }));
    take(InstrumentText::Analyzer, read(unknowns, [&] { return adapter.analyzer(); }));
    take(InstrumentText::Detector, read(unknowns, [&] { return adapter.detector(); }));
}

InstrumentSummary instrumentOf(const msdata::MSData& msd, Unknowns unknowns) {
    InstrumentSummary r;
    // The id stays empty when the document has no configuration.
    if (const msdata::InstrumentConfiguration* given = firstConfiguration(msd))
        r.id = given->id;
    // Indexed by static_cast<int>(t), so this order has to match the InstrumentText enumerators:
    // Manufacturer must be 0 and Detector 4, or texts land in the wrong field.
    std::string* const texts[] = {&r.manufacturer, &r.model, &r.ionisation, &r.analyzer, &r.detector};
    readInstrument(msd, unknowns, [&](InstrumentText t, std::string text) { *texts[static_cast<int>(t)] = std::move(text); });
    return r;
}

}  // namespace summary
}  // namespace kavro
