// Ion mobility: the value a spectrum (or its scan) carries, and the per-peak arrays that
// converters write beside m/z and intensity. The terms are newer than the compiled
// vocabulary's enumerators, so they are named here by their accession numbers.
#pragma once
#include <optional>

#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace summary {

constexpr cv::CVID MS_FAIMS_compensation_voltage = static_cast<cv::CVID>(1001581);         // MS:1001581
constexpr cv::CVID MS_ion_mobility_drift_time = static_cast<cv::CVID>(1002476);            // MS:1002476
constexpr cv::CVID MS_volt_second_per_square_centimeter = static_cast<cv::CVID>(1002814);  // MS:1002814
constexpr cv::CVID MS_inverse_reduced_ion_mobility = static_cast<cv::CVID>(1002815);       // MS:1002815
constexpr cv::CVID MS_ion_mobility_array = static_cast<cv::CVID>(1002893);                 // MS:1002893

// What an ion-mobility value measures, and the unit it is served in.
enum class IonMobilityKind {
    None = 0,
    DriftTime = 1,                // milliseconds
    InverseReduced = 2,           // volt-second per square centimetre
    FaimsCompensationVoltage = 3,  // volts
    Generic = 4                    // ion mobility in a unit the file does not name
};

struct IonMobility {
    double value = 0;
    IonMobilityKind kind = IonMobilityKind::None;
};

// The first ion-mobility term of the spectrum, else of its first scan; a drift time in
// seconds or microseconds is converted to milliseconds (one without a unit is taken as
// milliseconds). Empty when neither carries one.
std::optional<IonMobility> ionMobility(const msdata::Spectrum& spectrum);

// What an array holds when it is an ion mobility array: a term at or below MS:1002893, or
// a non-standard data array named "Ion Mobility" (any case, alone or with a unit in
// brackets after it, such as "Ion Mobility (1/K0)" or "ion mobility [ms]"). The inverse reduced arrays are
// InverseReduced and the drift time arrays DriftTime; for the generic ones (mean, raw,
// deconvoluted ion mobility array, the non-standard ones) the unit decides: a time is
// DriftTime, volt-second per square centimetre (or 1/K0) InverseReduced, volts
// FaimsCompensationVoltage, none Generic. None for any other array.
IonMobilityKind ionMobilityArrayKind(const msdata::BinaryDataArray& array);

// The first ion mobility array of the spectrum, its values in the kind's unit (drift
// times in milliseconds); empty when it has none.
std::optional<std::vector<double>> ionMobilityValues(const msdata::Spectrum& spectrum, IonMobilityKind& kind);

}  // namespace summary
}  // namespace kavro
