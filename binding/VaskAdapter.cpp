#include "binding/VaskAdapter.hpp"

#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "data/CVTranslator.hpp"
#include "data/Conversions.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"
#include "msdata/model/MSData.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/model/NativeId.hpp"

namespace kavro {
namespace msdata {

using namespace cv;

class VaskAdapter::Impl {
public:
    MSDataPtr msd;  // the document (an MSDataFile when opened by name)
    data::CVTranslator cvTranslator;
    std::size_t firstIndex = std::numeric_limits<std::size_t>::max();  // first spectrum counted as a scan
    std::size_t lastIndex = 0;                                         // last spectrum counted as a scan
    std::size_t scanCount = 0;

    explicit Impl(MSDataPtr document);
    // Counting at open: reads the spectra in order to see which are scans, up to the
    // first readable one when stopAtFirstRead (every spectrum is a scan), after which
    // findLastReadable reads backwards from the end for the last.
    void walk(bool stopAtFirstRead);
    void findLastReadable();

    const SpectrumList& list() const { return *msd->run.spectrumListPtr; }
    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const;
    // Scan number of the spectrum at position index: from its native id, else index + 1.
    int scanNumber(CVID format, const std::string& id, std::size_t index) const;
};

namespace {

// Scan start time in seconds knowing only seconds and minutes, as the run header does.
double startTimeSeconds(const Spectrum& s) {
    const CVParam t = s.scanList.scans.empty() ? CVParam() : s.scanList.scans.front().cvParam(MS_scan_start_time);
    if (t.units == UO_second)
        return t.valueAs<double>();
    if (t.units == UO_minute)
        return t.valueAs<double>() * 60;
    return 0;
}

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
    // When no spectrum of the list can name another file than the run's, every one is a
    // scan: then only the first and last readable spectra need reading, not all of them.
    bool everyOneCounts = false;
    try {
        everyOneCounts = !list().mayNameSourceFiles();
    } catch (const std::exception&) {
        // The walk meets the same failure spectrum by spectrum.
    }
    walk(everyOneCounts);
    if (everyOneCounts && firstIndex <= lastIndex) findLastReadable();
}

void VaskAdapter::Impl::walk(bool stopAtFirstRead) {
    const SpectrumList& sl = list();
    const SourceFilePtr& defaultSourceFile = msd->run.defaultSourceFilePtr;
    std::exception_ptr firstFailure;
    bool anyRead = false;
    // size() is asked again at every step: a list whose read lands on no element rebuilds
    // its index by a scan, which may find other spectra than it held.
    for (std::size_t i = 0; i < sl.size(); ++i) {
        SpectrumPtr s;
        try {
            s = spectrum(i, false);
        } catch (const std::exception&) {
            if (i >= sl.size()) break;
            // It belongs to the run; only its own requests fail, with this error.
            if (!firstFailure) firstFailure = std::current_exception();
            ++scanCount;
            continue;
        }
        anyRead = true;
        // A spectrum of another file than the run's default one is no scan; without a
        // default source file (merged runs) every spectrum is.
        if (s->sourceFilePtr && defaultSourceFile && s->sourceFilePtr != defaultSourceFile) continue;
        ++scanCount;
        if (firstIndex > lastIndex)
            firstIndex = i;
        lastIndex = i;
        if (stopAtFirstRead) break;
    }
    if (!anyRead && firstFailure) std::rethrow_exception(firstFailure);
}

void VaskAdapter::Impl::findLastReadable() {
    // Every position after the first readable one counts too (one that fails to read as
    // well), and the list's size no longer changes.
    scanCount = list().size();
    for (std::size_t i = scanCount - 1; i > firstIndex; --i) {
        try {
            spectrum(i, false);
        } catch (const std::exception&) {
            continue;
        }
        lastIndex = i;
        break;
    }
}

SpectrumPtr VaskAdapter::Impl::spectrum(std::size_t index, bool getBinaryData) const {
    SpectrumPtr s = list().spectrum(index, getBinaryData);
    if (!s)
        throw std::runtime_error("[VaskAdapter] Null spectrum at index " + std::to_string(index));
    return s;
}

int VaskAdapter::Impl::scanNumber(CVID format, const std::string& id, std::size_t index) const {
    const std::string text = nativeIdToScanNumber(format, id);
    return text.empty() ? static_cast<int>(index + 1) : data::toInt(text);
}

VaskAdapter::VaskAdapter(const std::string& filename)
    : impl_(std::make_shared<Impl>(std::make_shared<MSDataFile>(filename))) {}

VaskAdapter::VaskAdapter(std::shared_ptr<MSData> document) : impl_(std::make_shared<Impl>(std::move(document))) {}

std::size_t VaskAdapter::scanCount() const { return impl_->scanCount; }

std::size_t VaskAdapter::index(int scanNumber) const {
    const std::string text = data::toText(scanNumber);
    const std::string id = scanNumberToNativeId(nativeIdFormat(*impl_->msd), text);
    if (!id.empty())
        return impl_->list().find(id);
    // Computed in 64 bits: scan number 0 and below wrap to huge positions and throw.
    const std::size_t i = static_cast<std::size_t>(static_cast<long long>(scanNumber) - 1);
    if (i >= impl_->scanCount)
        throw std::out_of_range("[VaskAdapter] scanNumber " + text + " (treated as 1-based index) is out of range");
    return i;
}

void VaskAdapter::getScanHeader(std::size_t index, ScanHeaderStruct& header) const {
    const CVID format = nativeIdFormat(*impl_->msd);
    const SpectrumPtr sp = impl_->spectrum(index, false);
    const Spectrum& s = *sp;
    static const Scan noScan;
    const Scan& scan = s.scanList.scans.empty() ? noScan : s.scanList.scans.front();

    header.seqNum = static_cast<int32_t>(index + 1);
    header.acquisitionNum = impl_->scanNumber(format, s.id, index);
    header.msLevel = s.cvParam(MS_ms_level).valueAs<int>();
    header.peaksCount = static_cast<int32_t>(s.defaultArrayLength);
    header.totIonCurrent = s.cvParam(MS_total_ion_current).valueAs<double>();
    header.retentionTime = scan.cvParam(MS_scan_start_time).timeInSeconds();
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
        header.collisionEnergy = p.activation.cvParam(MS_collision_energy).valueAs<double>();
        const SpectrumList& sl = impl_->list();
        const std::size_t j = sl.find(p.spectrumID);
        // find() matched the id through the list's index, whose ids are the spectra's
        // own, so the precursor's id is known without reading its spectrum (a second
        // seek, costly inside gzip files). mzML 1.0 indexes its id attribute while the
        // spectrum's id is its native id: there the spectrum is read.
        if (j < sl.size()) {
            const bool indexHoldsNativeIds = impl_->msd->version().compare(0, 3, "1.0") != 0;
            header.precursorScanNum = impl_->scanNumber(
                format, indexHoldsNativeIds ? sl.spectrumIdentity(j).id : impl_->spectrum(j, false)->id, j);
        }
        if (!p.selectedIons.empty()) {
            const SelectedIon& ion = p.selectedIons.front();
            header.precursorMZ = ion.cvParam(MS_selected_ion_m_z).valueAs<double>();
            if (header.precursorMZ == 0)
                header.precursorMZ = ion.cvParam(MS_m_z).valueAs<double>();
            header.precursorCharge = ion.cvParam(MS_charge_state).valueAs<int>();
            header.precursorIntensity = ion.cvParam(MS_peak_intensity).valueAs<double>();
        }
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
        throw std::runtime_error("[VaskAdapter] Spectrum " + std::to_string(index) + " declares " +
                                 std::to_string(n) + " peaks but has no m/z and intensity arrays");
    if (n > result.max_size() / 2)
        throw std::length_error("[VaskAdapter] Peak count too large: " + std::to_string(n));
    result.resize(2 * n, 0.0);
    if (n > 0)
        s->getMZIntensityPairs(reinterpret_cast<MZIntensityPair*>(result.data()), n);
}

void VaskAdapter::getRunHeader(RunHeaderStruct& result) const {
    result.scanCount = static_cast<int32_t>(impl_->scanCount);
    result.lowMZ = 0;
    result.highMZ = 0;
    result.startMZ = 0;
    result.endMZ = 0;
    // No spectrum that counts as a scan could be read: the times stay as they were.
    if (impl_->scanCount == 0 || impl_->firstIndex > impl_->lastIndex)
        return;
    result.dStartTime = startTimeSeconds(*impl_->spectrum(impl_->firstIndex, false));
    result.dEndTime = startTimeSeconds(*impl_->spectrum(impl_->lastIndex, false));
}

void VaskAdapter::getInstrument(InstrumentStruct& result) const {
    const MSData& msd = *impl_->msd;
    InstrumentConfiguration configuration;
    if (!msd.instrumentConfigurationPtrs.empty() && msd.instrumentConfigurationPtrs.front())
        configuration = *msd.instrumentConfigurationPtrs.front();
    LegacyAdapter_Instrument instrument(configuration, impl_->cvTranslator);
    copyText(result.manufacturer, sizeof result.manufacturer, instrument.manufacturer());
    copyText(result.model, sizeof result.model, instrument.model());
    copyText(result.ionisation, sizeof result.ionisation, instrument.ionisation());
    copyText(result.analyzer, sizeof result.analyzer, instrument.analyzer());
    copyText(result.detector, sizeof result.detector, instrument.detector());
}

}  // namespace msdata
}  // namespace kavro
