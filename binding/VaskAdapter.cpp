/*
 * Serves the Vask records from one parsed document held in a shared Impl. Construction checks the
 * document, counts its scans once and wraps the spectrum list in a read-ahead list. Each getter
 * then asks a summary function about one spectrum, the run or the instrument, and copies the
 * answer field by field into the caller's record. Copies of an adapter share one Impl, so they
 * also share the read-ahead state.
 */
#include "binding/VaskAdapter.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "msdata/MSDataFile.hpp"
#include "msdata/model/MSData.hpp"
#include "summary/values/InstrumentRecord.hpp"
#include "summary/adapter/PeakPairs.hpp"
#include "summary/reader/ReadAheadList.hpp"
#include "summary/adapter/RunTimes.hpp"
#include "summary/adapter/ScanCount.hpp"
#include "summary/adapter/ScanHeader.hpp"
#include "summary/values/ScanLookup.hpp"

namespace kavro {
namespace binding {

// Every value comes from summary/; this file only copies them into the records.
class VaskAdapter::Impl {
public:
    msdata::MSDataPtr msd;  // the document (an MSDataFile when opened by name)
    // Counted once in the constructor; scanCount, index and getRunHeader only read it.
    summary::ScanCount scans;
    msdata::SpectrumListPtr reading;  // its spectrum list, reading ahead while scans are read in order

    explicit Impl(msdata::MSDataPtr document);
};

namespace {

// Copies at most size - 1 bytes of text and pads the field with NUL bytes.
void copyText(char* field, std::size_t size, const std::string& text) {
    // Example: a 32-byte field and a 40-byte text copy 31 bytes and zero byte 31; "Zoom" copies 4
    // bytes and zeroes the other 28, so the field always ends in NUL.
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

}  // namespace

VaskAdapter::Impl::Impl(msdata::MSDataPtr document) : msd(std::move(document)) {
    // Checked before countScans and the read-ahead list dereference them; the file-name
    // constructor reaches this check too.
    if (!msd || !msd->run.spectrumListPtr)
        throw std::runtime_error("[VaskAdapter] Null spectrumListPtr.");
    scans = summary::countScans(*msd);
    // Built after counting, over the same spectrum list; the header and peak getters read through
    // it.
    reading = std::make_shared<summary::ReadAheadList>(msd->run.spectrumListPtr);
}

VaskAdapter::VaskAdapter(const std::string& filename)
    : impl_(std::make_shared<Impl>(std::make_shared<msdata::MSDataFile>(filename))) {}

VaskAdapter::VaskAdapter(std::shared_ptr<msdata::MSData> document)
    : impl_(std::make_shared<Impl>(std::move(document))) {}

std::size_t VaskAdapter::scanCount() const { return impl_->scans.count; }

std::size_t VaskAdapter::index(int scanNumber) const {
    // Passes the counted scans along with the lookup mode and returns the summary result
    // unchanged, so the not-found value comes from summary.
    return summary::findByScanNumber(*impl_->msd, scanNumber, summary::ScanLookup::NativeIdOrPosition,
                                     impl_->scans.count);
}

void VaskAdapter::getScanHeader(std::size_t index, ScanHeaderStruct& header) const {
    // The whole summary is taken before any field is written, so a spectrum that cannot be read
    // throws here and leaves header untouched.
    const summary::ScanHeaderSummary s = summary::scanHeader(*impl_->msd, *impl_->reading, index);
    header.seqNum = s.sequenceNumber;
    header.acquisitionNum = s.scanNumber;
    header.msLevel = s.msLevel;
    header.peaksCount = s.peakCount;
    header.totIonCurrent = s.totalIonCurrent;
    header.retentionTime = s.retentionTime;
    header.basePeakMZ = s.basePeakMz;
    header.basePeakIntensity = s.basePeakIntensity;
    header.collisionEnergy = s.collisionEnergy;
    header.ionisationEnergy = s.ionisationEnergy;
    header.lowMZ = s.lowestMz;
    header.highMZ = s.highestMz;
    header.precursorScanNum = s.precursorScanNumber;
    header.precursorMZ = s.precursorMz;
    header.precursorCharge = s.precursorCharge;
    header.precursorIntensity = s.precursorIntensity;
    copyText(header.scanType, sizeof header.scanType, s.scanType);
    // The merge fields have no source here and are zeroed on every call.
    header.mergedScan = 0;
    header.mergedResultScanNum = 0;
    header.mergedResultStartScanNum = 0;
    header.mergedResultEndScanNum = 0;
    header.filePosition = s.filePosition;
}

void VaskAdapter::getScanPeaks(std::size_t index, std::vector<double>& result) const {
    summary::peakPairs(*impl_->reading, index, result);
}

void VaskAdapter::getRunHeader(RunHeaderStruct& result) const {
    result.scanCount = static_cast<int32_t>(impl_->scans.count);
    // The m/z range fields are zeroed, not computed.
    result.lowMZ = 0;
    result.highMZ = 0;
    result.startMZ = 0;
    result.endMZ = 0;
    // No spectrum that counts as a scan could be read: the times stay as they were.
    if (const std::optional<summary::RunTimes> times = summary::runTimes(*impl_->reading, impl_->scans)) {
        result.dStartTime = times->start;
        result.dEndTime = times->end;
    }
}

void VaskAdapter::getInstrument(InstrumentStruct& result) const {
    // Indexed by the numeric value of summary::InstrumentText, so this order must match that
    // enumeration's.
    char* const fields[] = {result.manufacturer, result.model, result.ionisation, result.analyzer, result.detector};
    // Each reported text is cut to INSTRUMENT_LENGTH - 1 bytes; a field for which no text is
    // reported keeps its old bytes.
    summary::readInstrument(*impl_->msd, summary::Unknowns::AsStored, [&](summary::InstrumentText t, std::string text) {
        copyText(fields[static_cast<int>(t)], INSTRUMENT_LENGTH, text);
    });
}

}  // namespace binding
}  // namespace kavro
