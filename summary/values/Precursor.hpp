// What a spectrum says of a precursor: its selected ion, its collision energy and the
// scan number of the precursor spectrum. Each front end asks for the pieces it serves,
// in its own order, so a damaged value fails only the readings that use it.
#pragma once
#include <optional>
#include <string>

#include "msdata/model/MSData.hpp"
#include "summary/values/ScanNumber.hpp"

namespace kavro {
namespace summary {

struct SelectedIonSummary {
    double mz = 0;  // the m/z term of the selected ion, else its plain m/z term where that is
                    // 0 or absent; 0 when neither, or without a selected ion
    int charge = 0;                   // 0 when unknown (or stated as 0: see chargeGiven)
    bool chargeGiven = false;         // the ion states a charge state, 0 included
    std::optional<double> intensity;  // empty when unknown
};

// The first selected ion of the precursor.
SelectedIonSummary selectedIon(const msdata::Precursor& precursor);

// The values of one selected ion, as selectedIon() gives them.
SelectedIonSummary selectedIonValues(const msdata::SelectedIon& ion);

// The activation's collision energy; empty when it has none.
std::optional<double> collisionEnergy(const msdata::Precursor& precursor);

// Scan number of the spectrum the precursor names, found through the list's index; 0
// when the list has no spectrum of that id.
int precursorScanNumber(const msdata::MSData& msd, const std::string& precursorId, DamagedId onDamaged);

// The value of the term in p; empty when p does not carry it.
std::optional<double> termValue(const data::ParamContainer& p, cv::CVID cvid);

// Names of the parameters of p that are ancestor or below it, joined by ", ".
std::string namesBelow(const data::ParamContainer& p, cv::CVID ancestor);

}  // namespace summary
}  // namespace kavro
