/*
 * Builds selected ions and single-ion precursors from an m/z, intensity, charge state and
 * intensity unit, each kept as a controlled-vocabulary parameter.
 */
#include "msdata/model/Precursor.hpp"

namespace kavro {
namespace msdata {

SelectedIon::SelectedIon(double mz, double intensity, int chargeState, cv::CVID intensityUnits) {
    set(cv::MS_selected_ion_m_z, mz, cv::MS_m_z);
    set(cv::MS_peak_intensity, intensity, intensityUnits);
    set(cv::MS_charge_state, chargeState);
}

Precursor::Precursor(double mz, double intensity, int chargeState, cv::CVID intensityUnits) {
    // The precursor starts with exactly one selected ion built from these values.
    selectedIons.emplace_back(mz, intensity, chargeState, intensityUnits);
}

}  // namespace msdata
}  // namespace kavro
