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
    FaimsCompensationVoltage = 3  // volts
};

struct IonMobility {
    double value = 0;
    IonMobilityKind kind = IonMobilityKind::None;
};

// The first ion-mobility term of the spectrum, else of its first scan; a drift time in
// seconds or microseconds is converted to milliseconds (one without a unit is taken as
// milliseconds). Empty when neither carries one.
std::optional<IonMobility> ionMobility(const msdata::Spectrum& spectrum);

// What an array holds when its term is an ion mobility array (MS:1002893 or below it):
// InverseReduced for the inverse reduced arrays, DriftTime for the others; None for any
// other array.
IonMobilityKind ionMobilityArrayKind(const msdata::BinaryDataArray& array);

// The first ion mobility array of the spectrum, its values in the kind's unit (drift
// times in milliseconds); empty when it has none.
std::optional<std::vector<double>> ionMobilityValues(const msdata::Spectrum& spectrum, IonMobilityKind& kind);

}  // namespace summary
}  // namespace kavro
