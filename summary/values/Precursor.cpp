#include "summary/values/Precursor.hpp"

#include <stdexcept>

#include "cv/CVTermInfo.hpp"
#include "summary/values/AdapterSpectrum.hpp"

namespace kavro {
namespace summary {

using namespace cv;

std::optional<double> termValue(const data::ParamContainer& p, CVID cvid) {
    const data::CVParam c = p.cvParam(cvid);
    if (c.empty())
        return std::nullopt;
    return c.valueAs<double>();
}

std::string namesBelow(const data::ParamContainer& p, CVID ancestor) {
    std::string out;
    for (const data::CVParam& c : p.cvParams)
        if (c.cvid != CVID_Unknown && (c.cvid == ancestor || isDescendantOf(c.cvid, ancestor)))
            out += (out.empty() ? "" : ", ") + c.name();
    return out;
}

SelectedIonSummary selectedIon(const msdata::Precursor& precursor) {
    if (precursor.selectedIons.empty())
        return SelectedIonSummary();
    return selectedIonValues(precursor.selectedIons.front());
}

SelectedIonSummary selectedIonValues(const msdata::SelectedIon& ion) {
    SelectedIonSummary r;
    r.mz = ion.cvParam(MS_selected_ion_m_z).valueAs<double>();
    if (r.mz == 0)
        r.mz = ion.cvParam(MS_m_z).valueAs<double>();
    const data::CVParam charge = ion.cvParam(MS_charge_state);
    r.chargeGiven = !charge.empty();
    r.charge = charge.valueAs<int>();
    r.intensity = termValue(ion, MS_peak_intensity);
    return r;
}

std::optional<double> collisionEnergy(const msdata::Precursor& precursor) {
    return termValue(precursor.activation, MS_collision_energy);
}

int precursorScanNumber(const msdata::MSData& msd, const std::string& precursorId, DamagedId onDamaged) {
    const msdata::SpectrumList& list = *msd.run.spectrumListPtr;
    const std::size_t j = list.find(precursorId);
    if (j >= list.size())
        return 0;
    // find() matched the id through the list's index, whose ids are the spectra's own, so
    // the precursor's id is known without reading its spectrum (a second seek, costly
    // inside gzip files). mzML 1.0 indexes its id attribute while the spectrum's id is its
    // native id: there the spectrum is read.
    const CVID format = msdata::nativeIdFormat(msd);
    if (msd.version().compare(0, 3, "1.0") != 0)
        return scanNumber(format, list.spectrumIdentity(j).id, j, onDamaged);
    return scanNumber(format, adapterSpectrum(list, j, false)->id, j, onDamaged);
}

}  // namespace summary
}  // namespace kavro
