// The instrument of a run as five texts (manufacturer, model, ionisation, analyzer,
// detector), read from the document's first instrument configuration.
#pragma once
#include <functional>
#include <string>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

struct InstrumentSummary {
    std::string id;  // the configuration's id
    std::string manufacturer;
    std::string model;
    std::string ionisation;
    std::string analyzer;
    std::string detector;
};

enum class Unknowns {
    // "Unknown" where nothing is stored, and a text that cannot be read throws (a
    // configuration without that component); no configuration reads as an empty one.
    // The scan-reader records.
    AsStored,
    // Empty text for both, and for a document without a configuration (MsFile).
    Empty
};

enum class InstrumentText { Manufacturer, Model, Ionisation, Analyzer, Detector };

// Reads the five texts in that order, handing each to take as soon as it is read: with
// Unknowns::AsStored a text that throws leaves the ones after it unread.
void readInstrument(const msdata::MSData& msd, Unknowns unknowns,
                    const std::function<void(InstrumentText, std::string)>& take);

// The texts and the configuration's id.
InstrumentSummary instrumentOf(const msdata::MSData& msd, Unknowns unknowns);

}  // namespace summary
}  // namespace kavro
