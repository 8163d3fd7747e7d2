// Reads and writes an instrument configuration as the five free texts of older formats
// (manufacturer, model, ionisation, analyzer, detector). A text becomes a term when the
// translator maps it below the right parent term, else a user parameter with a fixed name.
#pragma once
#include <memory>
#include <string>

#include "data/CVTranslator.hpp"
#include "msdata/model/Instrument.hpp"

namespace kavro {
namespace msdata {

class LegacyAdapter_Instrument {
public:
    // The configuration is referred to, not owned, and must outlive the adapter; the
    // translator handle is copied (copies share one map).
    LegacyAdapter_Instrument(InstrumentConfiguration& instrumentConfiguration,
                             const data::CVTranslator& cvTranslator);

    // Each reader returns "Unknown" when nothing is stored. ionisation, analyzer and
    // detector read the first component of their type and throw std::out_of_range when
    // there is none; manufacturer throws util::malformed_data_error when the model term
    // has no parent.
    std::string manufacturer() const;
    std::string model() const;
    std::string ionisation() const;
    std::string analyzer() const;
    std::string detector() const;

    void manufacturerAndModel(const std::string& manufacturer, const std::string& model);
    void ionisation(const std::string& text);
    void analyzer(const std::string& text);
    void detector(const std::string& text);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
