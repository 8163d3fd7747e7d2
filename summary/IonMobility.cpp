/*
 * Finds ion-mobility values in a spectrum's parameters and binary arrays. ionMobility takes the
 * first term of three known kinds from the spectrum's cvParams, then from its first scan's.
 * ionMobilityValues takes the first array whose term descends from the ion mobility array term,
 * classifies it with ionMobilityArrayKind and scales drift times to milliseconds. Both paths
 * convert units through millisecondsPer.
 */
#include "summary/IonMobility.hpp"

#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace summary {

using namespace cv;

namespace {

// Milliseconds per unit of a drift time; a time without a unit is taken as milliseconds.
double millisecondsPer(CVID unit) {
    // For example, 0.5 s × 1000 gives 500 ms, 250 µs × 0.001 gives 0.25 ms, and 2 min × 60000
    // gives 120000 ms. Milliseconds, a missing unit and any other unit fall to the default factor
    // of 1.
    switch (unit) {
    case UO_second:
    case MS_second: return 1000;
    case UO_microsecond: return 0.001;
    case UO_minute:
    case MS_minute: return 60000;
    default: return 1;
    }
}

IonMobilityKind kindOfTerm(CVID cvid) {
    if (cvid == MS_ion_mobility_drift_time) return IonMobilityKind::DriftTime;
    if (cvid == MS_inverse_reduced_ion_mobility) return IonMobilityKind::InverseReduced;
    if (cvid == MS_FAIMS_compensation_voltage) return IonMobilityKind::FaimsCompensationVoltage;
    return IonMobilityKind::None;
}

// Only the container's own cvParams are searched, and the first matching term wins. Only drift
// times are rescaled.
std::optional<IonMobility> firstIn(const data::ParamContainer& p) {
    for (const data::CVParam& c : p.cvParams) {
        const IonMobilityKind kind = kindOfTerm(c.cvid);
        if (kind == IonMobilityKind::None) continue;
        double value = c.valueAs<double>();
        if (kind == IonMobilityKind::DriftTime) value *= millisecondsPer(c.units);
        return IonMobility{value, kind};
    }
    return std::nullopt;
}

// The array's ion-mobility term; null when it has none.
const data::CVParam* arrayTerm(const msdata::BinaryDataArray& array) {
    for (const data::CVParam& c : array.cvParams)
        if (c.cvid != CVID_Unknown && isDescendantOf(c.cvid, MS_ion_mobility_array)) return &c;
    return nullptr;
}

}  // namespace

std::optional<IonMobility> ionMobility(const msdata::Spectrum& spectrum) {
    // A term on the spectrum shadows any term on its scans, and only the first scan is consulted.
    if (std::optional<IonMobility> m = firstIn(spectrum)) return m;
    if (!spectrum.scanList.scans.empty()) return firstIn(spectrum.scanList.scans.front());
    return std::nullopt;
}

IonMobilityKind ionMobilityArrayKind(const msdata::BinaryDataArray& array) {
    const data::CVParam* term = arrayTerm(array);
    if (!term) return IonMobilityKind::None;
    // The mean, raw and deconvoluted inverse reduced arrays (MS:1003006, MS:1003008,
    // MS:1003155) hold volt-seconds per square centimetre; the others drift times.
    switch (static_cast<int>(term->cvid)) {
    case 1003006:
    case 1003008:
    case 1003155: return IonMobilityKind::InverseReduced;
    default:
        // For the other arrays the unit decides: an array in volt-seconds per square centimetre is
        // InverseReduced, while one in milliseconds, seconds or no unit is DriftTime.
        return term->units == MS_volt_second_per_square_centimeter ? IonMobilityKind::InverseReduced
                                                                    : IonMobilityKind::DriftTime;
    }
}

std::optional<std::vector<double>> ionMobilityValues(const msdata::Spectrum& spectrum, IonMobilityKind& kind) {
    for (const msdata::BinaryDataArrayPtr& a : spectrum.binaryDataArrayPtrs) {
        // Null array pointers are skipped rather than dereferenced.
        if (!a) continue;
        const data::CVParam* term = arrayTerm(*a);
        if (!term) continue;
        // kind is set for the array that is found, and set to None at the end when none is found,
        // so the caller's variable never keeps a stale value.
        kind = ionMobilityArrayKind(*a);
        // The values are copied, so scaling never changes the spectrum's own array.
        std::vector<double> values = a->data;
        // Only drift times are scaled. For example, [0.01, 0.02] in seconds becomes [10, 20] in
        // milliseconds, while an InverseReduced array keeps its values.
        const double scale = kind == IonMobilityKind::DriftTime ? millisecondsPer(term->units) : 1;
        if (scale != 1)
            for (double& v : values) v *= scale;
        return values;
    }
    kind = IonMobilityKind::None;
    return std::nullopt;
}

}  // namespace summary
}  // namespace kavro
