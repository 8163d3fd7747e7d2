#include "summary/values/IonMobility.hpp"

#include <cctype>
#include <string>

#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace summary {

using namespace cv;

namespace {

// Milliseconds per unit of a drift time; a time without a unit is taken as milliseconds.
double millisecondsPer(CVID unit) {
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


// The array's ion-mobility term (also a non-standard array named "Ion Mobility ...");
// null when it has none.
const data::CVParam* arrayTerm(const msdata::BinaryDataArray& array) {
    for (const data::CVParam& c : array.cvParams) {
        if (c.cvid == CVID_Unknown) continue;
        if (c.cvid == MS_non_standard_data_array) {
            static const char prefix[] = "ion mobility";
            const std::size_t n = sizeof prefix - 1;
            if (c.value.size() < n) continue;
            bool match = true;
            for (std::size_t i = 0; i < n && match; ++i)
                match = std::tolower(static_cast<unsigned char>(c.value[i])) == prefix[i];
            // "Ion Mobility" alone or with a unit in brackets after it: not "Ion Mobility Width".
            std::size_t rest = n;
            while (rest < c.value.size() && (c.value[rest] == ' ' || c.value[rest] == '\t')) ++rest;
            if (match && (rest == c.value.size() || c.value[rest] == '(' || c.value[rest] == '[')) return &c;
            continue;
        }
        if (isDescendantOf(c.cvid, MS_ion_mobility_array)) return &c;
    }
    return nullptr;
}

// The kind a unit term names; None for no unit or another one.
IonMobilityKind kindOfUnit(CVID unit) {
    if (unit == MS_volt_second_per_square_centimeter) return IonMobilityKind::InverseReduced;
    switch (unit) {
    case UO_second:
    case MS_second:
    case UO_millisecond:
    case UO_microsecond:
    case UO_minute:
    case MS_minute: return IonMobilityKind::DriftTime;
    case UO_volt: return IonMobilityKind::FaimsCompensationVoltage;
    default: return IonMobilityKind::None;
    }
}

// The unit a non-standard array's name gives after "Ion Mobility" ("(1/K0)", "[ms]",
// "(Vs/cm2)", "[s]", "(V)"), as a unit term; CVID_Unknown when it gives none.
CVID unitInName(const std::string& name) {
    std::string unit;
    for (std::size_t i = sizeof "ion mobility" - 1; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        if (std::isalnum(ch) || ch == '/' || ch == '^' || ch == '-' || ch == '.')
            unit += static_cast<char>(std::tolower(ch));
    }
    if (unit.empty()) return CVID_Unknown;
    if (unit == "1/k0" || unit == "vs/cm2" || unit == "vs/cm^2" || unit == "v.s/cm2" || unit == "v.s/cm^2")
        return MS_volt_second_per_square_centimeter;
    if (unit == "ms" || unit == "msec" || unit == "millisecond" || unit == "milliseconds") return UO_millisecond;
    if (unit == "s" || unit == "sec" || unit == "second" || unit == "seconds") return UO_second;
    if (unit == "us" || unit == "microsecond" || unit == "microseconds") return UO_microsecond;
    if (unit == "v" || unit == "volt" || unit == "volts") return UO_volt;
    return CVID_Unknown;
}

// The unit of the array's ion mobility values: the term's own, else (a non-standard
// array) the one its name gives.
CVID unitOf(const data::CVParam& term) {
    if (term.units != CVID_Unknown || term.cvid != MS_non_standard_data_array) return term.units;
    return unitInName(term.value);
}

}  // namespace

std::optional<IonMobility> ionMobility(const msdata::Spectrum& spectrum) {
    if (std::optional<IonMobility> m = firstIn(spectrum)) return m;
    if (!spectrum.scanList.scans.empty()) return firstIn(spectrum.scanList.scans.front());
    return std::nullopt;
}

IonMobilityKind ionMobilityArrayKind(const msdata::BinaryDataArray& array) {
    const data::CVParam* term = arrayTerm(array);
    if (!term) return IonMobilityKind::None;
    const CVID unit = unitOf(*term);
    switch (static_cast<int>(term->cvid)) {
    // The mean, raw and deconvoluted inverse reduced arrays hold volt-seconds per square
    // centimetre; the drift time arrays times (milliseconds when no unit is given).
    case 1003006:
    case 1003008:
    case 1003155: return IonMobilityKind::InverseReduced;
    case 1002477:
    case 1003153:
    case 1003156: return IonMobilityKind::DriftTime;
    default: {
        const IonMobilityKind byUnit = kindOfUnit(unit);
        return byUnit == IonMobilityKind::None ? IonMobilityKind::Generic : byUnit;
    }
    }
}

std::optional<std::vector<double>> ionMobilityValues(const msdata::Spectrum& spectrum, IonMobilityKind& kind) {
    for (const msdata::BinaryDataArrayPtr& a : spectrum.binaryDataArrayPtrs) {
        if (!a) continue;
        const data::CVParam* term = arrayTerm(*a);
        if (!term) continue;
        kind = ionMobilityArrayKind(*a);
        std::vector<double> values = a->data;
        const double scale = kind == IonMobilityKind::DriftTime ? millisecondsPer(unitOf(*term)) : 1;
        if (scale != 1)
            for (double& v : values) v *= scale;
        return values;
    }
    kind = IonMobilityKind::None;
    return std::nullopt;
}

}  // namespace summary
}  // namespace kavro
