/*
 * Builds one scan-reader header from a spectrum read without its arrays: msd gives the native id
 * format, each term is read in turn into a ScanHeaderSummary, and the precursor values come only
 * from the first precursor and its first selected ion.
 */
#include "summary/adapter/ScanHeader.hpp"

#include "summary/values/AdapterSpectrum.hpp"
#include "summary/values/Precursor.hpp"
#include "summary/values/ScanNumber.hpp"
#include "summary/values/StartTime.hpp"

namespace kavro {
namespace summary {

using namespace cv;

ScanHeaderSummary scanHeader(const msdata::MSData& msd, const msdata::SpectrumList& list, std::size_t index) {
    const CVID format = msdata::nativeIdFormat(msd);
    const msdata::SpectrumPtr sp = adapterSpectrum(list, index, false);
    const msdata::Spectrum& s = *sp;

    // Read in field order, so a damaged value throws the same error as it always has.
    ScanHeaderSummary h;
    // Sequence numbers are 1-based: index 0 gives 1.
    h.sequenceNumber = static_cast<std::int32_t>(index + 1);
    // A damaged id throws here rather than falling back to the position as MsFile does.
    h.scanNumber = scanNumber(format, s.id, index, DamagedId::Throw);
    h.msLevel = s.cvParam(MS_ms_level).valueAs<int>();
    // The declared length, not the arrays' sizes, narrowed to the record's 32-bit field.
    h.peakCount = static_cast<std::int32_t>(s.defaultArrayLength);
    h.totalIonCurrent = s.cvParam(MS_total_ion_current).valueAs<double>();
    h.retentionTime = startTimeSeconds(s, TimeUnits::AnyTimeTerm).value_or(0);
    h.basePeakMz = s.cvParam(MS_base_peak_m_z).valueAs<double>();
    h.basePeakIntensity = s.cvParam(MS_base_peak_intensity).valueAs<double>();
    h.ionisationEnergy = s.cvParam(MS_ionization_energy).valueAs<double>();
    h.lowestMz = s.cvParam(MS_lowest_observed_m_z).valueAs<double>();
    h.highestMz = s.cvParam(MS_highest_observed_m_z).valueAs<double>();

    // Without precursors every precursor field keeps its default of 0.
    if (!s.precursors.empty()) {
        const msdata::Precursor& p = s.precursors.front();
        h.collisionEnergy = collisionEnergy(p).value_or(0);
        h.precursorScanNumber = precursorScanNumber(msd, p.spectrumID, DamagedId::Throw);
        const SelectedIonSummary ion = selectedIon(p);
        h.precursorMz = ion.mz;
        h.precursorCharge = ion.charge;
        h.precursorIntensity = ion.intensity.value_or(0);
    }

    // Any spectrum without the zoom term keeps the default "Full".
    if (s.hasCVParam(MS_zoom_scan))
        h.scanType = "Zoom";
    h.filePosition = s.sourceFilePosition;
    return h;
}

}  // namespace summary
}  // namespace kavro
