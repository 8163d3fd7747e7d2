#include "binding/VaskAdapter.hpp"

#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "msdata/MSDataFile.hpp"
#include "msdata/model/MSData.hpp"
#include "summary/InstrumentRecord.hpp"
#include "summary/Precursor.hpp"
#include "summary/ReadAheadList.hpp"
#include "summary/ScanCount.hpp"
#include "summary/ScanLookup.hpp"
#include "summary/ScanNumber.hpp"
#include "summary/StartTime.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

using namespace cv;
using summary::DamagedId;

class VaskAdapter::Impl {
public:
    MSDataPtr msd;  // the document (an MSDataFile when opened by name)
    summary::ScanCount scans;
    SpectrumListPtr reading;  // its spectrum list, reading ahead while scans are read in order

    explicit Impl(MSDataPtr document);

    const SpectrumList& list() const { return *reading; }
    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const;
};

namespace {

// Largest peak count served as zeros for a spectrum without m/z and intensity arrays
// (256 MiB of doubles); more than any instrument records in one spectrum.
constexpr std::size_t kMaxPeaksWithoutArrays = std::size_t(1) << 24;

// Copies at most size - 1 bytes of text and pads the field with NUL bytes.
void copyText(char* field, std::size_t size, const std::string& text) {
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

}  // namespace

VaskAdapter::Impl::Impl(MSDataPtr document) : msd(std::move(document)) {
    if (!msd || !msd->run.spectrumListPtr)
        throw std::runtime_error("[VaskAdapter] Null spectrumListPtr.");
    scans = summary::countScans(*msd);
    reading = std::make_shared<summary::ReadAheadList>(msd->run.spectrumListPtr);
}

SpectrumPtr VaskAdapter::Impl::spectrum(std::size_t index, bool getBinaryData) const {
    return summary::adapterSpectrum(list(), index, getBinaryData);
}

VaskAdapter::VaskAdapter(const std::string& filename)
    : impl_(std::make_shared<Impl>(std::make_shared<MSDataFile>(filename))) {}

VaskAdapter::VaskAdapter(std::shared_ptr<MSData> document) : impl_(std::make_shared<Impl>(std::move(document))) {}

std::size_t VaskAdapter::scanCount() const { return impl_->scans.count; }

std::size_t VaskAdapter::index(int scanNumber) const {
    return summary::findByScanNumber(*impl_->msd, scanNumber, summary::ScanLookup::NativeIdOrPosition,
                                     impl_->scans.count);
}

void VaskAdapter::getScanHeader(std::size_t index, ScanHeaderStruct& header) const {
    const CVID format = nativeIdFormat(*impl_->msd);
    const SpectrumPtr sp = impl_->spectrum(index, false);
    const Spectrum& s = *sp;

    header.seqNum = static_cast<int32_t>(index + 1);
    header.acquisitionNum = summary::scanNumber(format, s.id, index, DamagedId::Throw);
    header.msLevel = s.cvParam(MS_ms_level).valueAs<int>();
    header.peaksCount = static_cast<int32_t>(s.defaultArrayLength);
    header.totIonCurrent = s.cvParam(MS_total_ion_current).valueAs<double>();
    header.retentionTime = summary::startTimeSeconds(s, summary::TimeUnits::AnyTimeTerm).value_or(0);
    header.basePeakMZ = s.cvParam(MS_base_peak_m_z).valueAs<double>();
    header.basePeakIntensity = s.cvParam(MS_base_peak_intensity).valueAs<double>();
    header.collisionEnergy = 0;
    header.ionisationEnergy = s.cvParam(MS_ionization_energy).valueAs<double>();
    header.lowMZ = s.cvParam(MS_lowest_observed_m_z).valueAs<double>();
    header.highMZ = s.cvParam(MS_highest_observed_m_z).valueAs<double>();
    header.precursorMZ = 0;
    header.precursorIntensity = 0;
    header.precursorScanNum = 0;
    header.precursorCharge = 0;

    if (!s.precursors.empty()) {
        const Precursor& p = s.precursors.front();
        header.collisionEnergy = summary::collisionEnergy(p).value_or(0);
        header.precursorScanNum = summary::precursorScanNumber(*impl_->msd, p.spectrumID, DamagedId::Throw);
        const summary::SelectedIonSummary ion = summary::selectedIon(p);
        header.precursorMZ = ion.mz;
        header.precursorCharge = ion.charge;
        header.precursorIntensity = ion.intensity.value_or(0);
    }

    copyText(header.scanType, sizeof header.scanType, s.hasCVParam(MS_zoom_scan) ? "Zoom" : "Full");
    header.mergedScan = 0;
    header.mergedResultScanNum = 0;
    header.mergedResultStartScanNum = 0;
    header.mergedResultEndScanNum = 0;
    header.filePosition = s.sourceFilePosition;
}

void VaskAdapter::getScanPeaks(std::size_t index, std::vector<double>& result) const {
    const SpectrumPtr s = impl_->spectrum(index, true);
    const std::size_t n = s->defaultArrayLength;
    result.clear();
    const BinaryDataArrayPtr mz = s->getMZArray();
    const BinaryDataArrayPtr intensity = s->getIntensityArray();
    // Arrays whose sizes disagree with a declared length leave that many zero pairs and
    // throw the size message; a length beyond any real spectrum (damaged) sizes nothing.
    // A declared length of 0 gives no peaks whatever the arrays hold.
    if (n > 0 && mz && intensity && (mz->data.size() != n || intensity->data.size() != n)) {
        if (n <= kMaxPeaksWithoutArrays) result.resize(2 * n, 0.0);
        s->getMZIntensityPairs(nullptr, n);
    }
    // Without both arrays the vector is zeros of the declared length, which nothing in
    // the file backs: a damaged count must not allocate gigabytes of them.
    if (!(mz && intensity) && n > kMaxPeaksWithoutArrays)
        throw util::malformed_data_error("[VaskAdapter] Spectrum " + std::to_string(index) + " declares " +
                                         std::to_string(n) + " peaks but has no m/z and intensity arrays");
    if (n > result.max_size() / 2)
        throw std::length_error("[VaskAdapter] Peak count too large: " + std::to_string(n));
    result.resize(2 * n, 0.0);
    if (n > 0)
        s->getMZIntensityPairs(reinterpret_cast<MZIntensityPair*>(result.data()), n);
}

void VaskAdapter::getRunHeader(RunHeaderStruct& result) const {
    const summary::ScanCount& scans = impl_->scans;
    result.scanCount = static_cast<int32_t>(scans.count);
    result.lowMZ = 0;
    result.highMZ = 0;
    result.startMZ = 0;
    result.endMZ = 0;
    // No spectrum that counts as a scan could be read: the times stay as they were.
    if (scans.count == 0 || !scans.anyRead())
        return;
    const auto seconds = [this](std::size_t i) {
        return summary::startTimeSeconds(*impl_->spectrum(i, false), summary::TimeUnits::SecondsMinutes).value_or(0);
    };
    result.dStartTime = seconds(scans.first);
    result.dEndTime = seconds(scans.last);
}

void VaskAdapter::getInstrument(InstrumentStruct& result) const {
    char* const fields[] = {result.manufacturer, result.model, result.ionisation, result.analyzer, result.detector};
    summary::readInstrument(*impl_->msd, summary::Unknowns::AsStored, [&](summary::InstrumentText t, std::string text) {
        copyText(fields[static_cast<int>(t)], INSTRUMENT_LENGTH, text);
    });
}

}  // namespace msdata
}  // namespace kavro
