/*
 * Wraps one mass-spectrometry document, either read from a file or handed in as a shared MSData,
 * and turns its spectra, chromatograms, run metadata and first instrument configuration into flat
 * summary structs. Spectra and chromatograms are addressed by zero-based index, and every index is
 * checked against the list size, with out_of_range when it is too large. spectrum() reads a header
 * without its binary arrays. It calls peaks() only when the file lacks a total ion current or a
 * base peak, and then derives those values from the decoded arrays. Every numeric value that is
 * absent comes back as NaN rather than 0.
 */
#include "binding/MsFileReader.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "cv/CVTermInfo.hpp"
#include "data/CVTranslator.hpp"
#include "data/Conversions.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"
#include "msdata/model/MSData.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/model/NativeId.hpp"

namespace kavro {
namespace msdata {

using namespace cv;

namespace {

// Stands for "absent" in every double field the reader fills.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Spectrum index of the document's list, with or without its arrays; out_of_range
// beyond the list.
SpectrumPtr fetch(const MSData& msd, std::size_t index, bool getBinaryData) {
    // A document without a spectrum list counts as empty, so any index throws out_of_range.
    const std::size_t size = msd.run.spectrumListPtr ? msd.run.spectrumListPtr->size() : 0;
    if (index >= size)
        throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) +
                                " is out of range; the file has " + std::to_string(size) + " spectra.");
    SpectrumPtr sp = msd.run.spectrumListPtr->spectrum(index, getBinaryData);
    if (!sp)
        throw std::runtime_error("[MsFileReader] Null spectrum at index " + std::to_string(index));
    return sp;
}

// The parameter as double, NaN when absent.
double valueOrNaN(const ParamContainer& p, CVID cvid) {
    const CVParam c = p.cvParam(cvid);
    // An absent parameter comes back empty, and that becomes NaN instead of a parsed 0.
    return c.empty() ? kNaN : c.valueAs<double>();
}

// Term names of the parameters of p that are ancestor or below it, joined by ", ".
std::string namesBelow(const ParamContainer& p, CVID ancestor) {
    std::string out;
    // Unknown terms are skipped before the ancestry test. For an activation holding a
    // dissociation-method child term, the result is that term's name; two such terms are joined as
    // "a, b".
    for (const CVParam& c : p.cvParams)
        if (c.cvid != CVID_Unknown && (c.cvid == ancestor || isDescendantOf(c.cvid, ancestor)))
            out += (out.empty() ? "" : ", ") + c.name();
    return out;
}

// The scan number in the native id; where it holds none (or not a number), the
// 1-based position, as the scan-reader adapter numbers such spectra.
int scanNumberOf(CVID format, const std::string& id, std::size_t index) {
    try {
        // An empty result means the id holds no scan number. toInt throws on text that is not a
        // number, and both cases fall through to the position: index 4 gives 5.
        const std::string text = nativeIdToScanNumber(format, id);
        if (!text.empty())
            return data::toInt(text);
    } catch (const std::exception&) {
        // a damaged id falls back to the position rather than failing the spectrum
    }
    return static_cast<int>(index + 1);
}

// Start time in seconds; NaN when absent or in a unit that is not a time.
double retentionTimeOf(const Spectrum& s) {
    if (s.scanList.scans.empty())
        return kNaN;
    const CVParam t = s.scanList.scans.front().cvParam(MS_scan_start_time);
    // Only seconds, minutes and hours are accepted; a start time in any other unit is reported as
    // unknown.
    if (t.empty() || (t.units != UO_second && t.units != UO_minute && t.units != UO_hour))
        return kNaN;
    return t.timeInSeconds();
}

// True when the spectrum or its first scan carries the term.
bool saysSo(const Spectrum& s, CVID cvid) {
    // The spectrum's own parameters are checked first, then its first scan's.
    return s.hasCVParam(cvid) || (!s.scanList.scans.empty() && s.scanList.scans.front().hasCVParam(cvid));
}

// Seconds per unit of a time array; 1 when the unit is seconds or not given.
double secondsPerUnit(const BinaryDataArray& a) {
    // Only minutes and hours are scaled. Any other unit, or none, counts as seconds.
    for (const CVParam& c : a.cvParams)
        if (c.cvid == MS_time_array) {
            if (c.units == UO_minute)
                return 60;
            if (c.units == UO_hour)
                return 3600;
        }
    return 1;
}

// "Unknown" is how the instrument adapter says nothing is stored; a reader that throws
// (a configuration without that component) leaves the field empty as well.
template <typename F>
std::string known(F&& read) {
    try {
        std::string text = read();
        // Each reader is a separate lambda, so one field that throws leaves the other fields
        // intact.
        return text == "Unknown" ? std::string() : text;
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace

// The whole document is opened in the constructor; every later call reads through msd_.
MsFileReader::MsFileReader(const std::string& filename) : msd_(std::make_shared<MSDataFile>(filename)) {}

MsFileReader::MsFileReader(std::shared_ptr<MSData> document) : msd_(std::move(document)) {
    // Rejected here because no other method checks msd_ for null.
    if (!msd_)
        throw std::invalid_argument("[MsFileReader] Null document.");
}

std::size_t MsFileReader::spectrumCount() const {
    return msd_->run.spectrumListPtr ? msd_->run.spectrumListPtr->size() : 0;
}

SpectrumSummary MsFileReader::spectrum(std::size_t index) const {
    // Header only; the binary arrays are decoded later, and only when a value has to be computed.
    const SpectrumPtr sp = fetch(*msd_, index, false);
    const CVID format = nativeIdFormat(*msd_);

    SpectrumSummary r;
    r.index = index;
    r.id = sp->id;
    r.scanNumber = scanNumberOf(format, sp->id, index);
    r.msLevel = sp->cvParam(MS_ms_level).valueAs<int>();
    r.retentionTime = retentionTimeOf(*sp);
    // Positive is tested first, so a spectrum tagged both ways reads as 1. Neither tag gives 0.
    r.polarity = saysSo(*sp, MS_positive_scan) ? 1 : saysSo(*sp, MS_negative_scan) ? -1 : 0;
    // 1 for centroid, 0 for profile, -1 when neither is tagged. Unlike polarity, only the spectrum
    // level is checked.
    r.centroid = sp->hasCVParam(MS_centroid_spectrum) ? 1 : sp->hasCVParam(MS_profile_spectrum) ? 0 : -1;
    r.peakCount = sp->defaultArrayLength;
    r.title = sp->cvParam(MS_spectrum_title).value;
    r.filePosition = sp->sourceFilePosition;

    r.precursorMz = r.precursorIntensity = r.collisionEnergy = kNaN;
    r.isolationTarget = r.isolationLowerOffset = r.isolationUpperOffset = kNaN;
    // Only the first precursor and its first selected ion are read; any others are ignored.
    if (!sp->precursors.empty()) {
        const Precursor& p = sp->precursors.front();
        r.precursorId = p.spectrumID;
        r.collisionEnergy = valueOrNaN(p.activation, MS_collision_energy);
        r.activation = namesBelow(p.activation, MS_dissociation_method);
        r.isolationTarget = valueOrNaN(p.isolationWindow, MS_isolation_window_target_m_z);
        r.isolationLowerOffset = valueOrNaN(p.isolationWindow, MS_isolation_window_lower_offset);
        r.isolationUpperOffset = valueOrNaN(p.isolationWindow, MS_isolation_window_upper_offset);
        if (!p.selectedIons.empty()) {
            const SelectedIon& ion = p.selectedIons.front();
            // The selected-ion term first, the plain m/z term where that is 0 or absent.
            double mz = ion.cvParam(MS_selected_ion_m_z).valueAs<double>();
            if (mz == 0)
                mz = valueOrNaN(ion, MS_m_z);
            // If the selected-ion term is 0 and the m/z term is absent, the fallback yields NaN
            // and NaN == 0 is false, so NaN stays. A fallback value of 0 also ends as NaN.
            r.precursorMz = mz == 0 ? kNaN : mz;
            r.precursorCharge = ion.cvParam(MS_charge_state).valueAs<int>();
            r.precursorIntensity = valueOrNaN(ion, MS_peak_intensity);
        }
    }

    const CVParam tic = sp->cvParam(MS_total_ion_current);
    const CVParam bpMz = sp->cvParam(MS_base_peak_m_z);
    const CVParam bpIntensity = sp->cvParam(MS_base_peak_intensity);
    // Records whether these values came from the file, so callers can tell them from values
    // computed from the peaks.
    r.totalIonCurrentFromFile = !tic.empty();
    r.basePeakFromFile = !bpMz.empty() && !bpIntensity.empty();
    if (r.totalIonCurrentFromFile)
        r.totalIonCurrent = tic.valueAs<double>();
    if (r.basePeakFromFile) {
        r.basePeakMz = bpMz.valueAs<double>();
        r.basePeakIntensity = bpIntensity.valueAs<double>();
    }
    // Peaks are decoded only when the file lacks one of these values; when both are stored,
    // spectrum() never touches the binary data.
    if (!r.totalIonCurrentFromFile || !r.basePeakFromFile) {
        std::vector<double> mz, intensity;
        try {
            peaks(index, mz, intensity);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Peaks the library cannot decode leave the values unknown; the header stands.
            if (!r.totalIonCurrentFromFile)
                r.totalIonCurrent = kNaN;
            if (!r.basePeakFromFile)
                r.basePeakMz = r.basePeakIntensity = kNaN;
            // Returns early with the header filled and only the missing values set to NaN.
            return r;
        }
        double sum = 0;
        // mz.size() marks "no peak yet". The first peak always takes the place, and the strict >
        // keeps the earliest of equal maxima. For intensities [5, 9, 9], top is 1 and sum is 23.
        std::size_t top = mz.size();
        for (std::size_t i = 0; i < intensity.size(); ++i) {
            sum += intensity[i];
            if (top == mz.size() || intensity[i] > intensity[top])
                top = i;
        }
        if (!r.totalIonCurrentFromFile)
            r.totalIonCurrent = sum;
        if (!r.basePeakFromFile) {
            // With no peaks, top stays at mz.size(), so the base peak is NaN while the computed
            // total ion current is 0.
            r.basePeakMz = top < mz.size() ? mz[top] : kNaN;
            r.basePeakIntensity = top < mz.size() ? intensity[top] : kNaN;
        }
    }
    return r;
}

void MsFileReader::peaks(std::size_t index, std::vector<double>& mz, std::vector<double>& intensity) const {
    const SpectrumPtr sp = fetch(*msd_, index, true);
    // Cleared first, so a spectrum without both arrays returns empty vectors rather than the
    // caller's old contents.
    mz.clear();
    intensity.clear();
    const BinaryDataArrayPtr m = sp->getMZArray();
    const BinaryDataArrayPtr i = sp->getIntensityArray();
    if (!m || !i)
        return;
    // Called from spectrum(), this throw is caught there and leaves the computed values NaN.
    if (m->data.size() != i->data.size())
        throw std::runtime_error("[MsFileReader] Spectrum " + std::to_string(index) + " has " +
                                 std::to_string(m->data.size()) + " m/z values but " +
                                 std::to_string(i->data.size()) + " intensities.");
    mz = m->data;
    intensity = i->data;
}

std::size_t MsFileReader::findByScanNumber(int scanNumber) const {
    const std::size_t n = spectrumCount();
    // With no spectra, 0 is both the "not found" answer and n.
    if (n == 0)
        return 0;
    const SpectrumList& list = *msd_->run.spectrumListPtr;
    const CVID format = nativeIdFormat(*msd_);
    const std::string id = scanNumberToNativeId(format, data::toText(scanNumber));
    if (!id.empty()) {
        // Fast path: build the id the format would give this scan number and look it up directly.
        // A result not below n means not found.
        const std::size_t i = list.find(id);
        if (i < n)
            return i;
    }
    // Ids written with other terms besides the scan number, or without one.
    for (std::size_t i = 0; i < n; ++i)
        if (scanNumberOf(format, list.spectrumIdentity(i).id, i) == scanNumber)
            return i;
    // n means no spectrum has this number.
    return n;
}

std::size_t MsFileReader::chromatogramCount() const {
    return msd_->run.chromatogramListPtr ? msd_->run.chromatogramListPtr->size() : 0;
}

ChromatogramData MsFileReader::chromatogram(std::size_t index) const {
    if (index >= chromatogramCount())
        throw std::out_of_range("[MsFileReader] Chromatogram index " + std::to_string(index) +
                                " is out of range; the file has " + std::to_string(chromatogramCount()) +
                                " chromatograms.");
    ChromatogramPtr c = msd_->run.chromatogramListPtr->chromatogram(index, true);
    if (!c)
        throw std::runtime_error("[MsFileReader] Null chromatogram at index " + std::to_string(index));
    ChromatogramData r;
    r.index = index;
    r.id = c->id;
    r.precursorMz = valueOrNaN(c->precursor.isolationWindow, MS_isolation_window_target_m_z);
    r.productMz = valueOrNaN(c->product.isolationWindow, MS_isolation_window_target_m_z);
    BinaryDataArrayPtr time, intensity;
    // The first time array and the first intensity array are taken, and null entries are skipped.
    // Because of the else, an array tagged as both is taken only as the time array.
    for (const BinaryDataArrayPtr& a : c->binaryDataArrayPtrs) {
        if (!a)
            continue;
        if (!time && a->hasCVParam(MS_time_array))
            time = a;
        else if (!intensity && a->hasCVParam(MS_intensity_array))
            intensity = a;
    }
    // If either array is missing, both vectors stay empty.
    if (time && intensity) {
        if (time->data.size() != intensity->data.size())
            throw std::runtime_error("[MsFileReader] Chromatogram " + std::to_string(index) + " has " +
                                     std::to_string(time->data.size()) + " times but " +
                                     std::to_string(intensity->data.size()) + " intensities.");
        // Times are converted to seconds; 1.5 in a minute array becomes 90.
        const double scale = secondsPerUnit(*time);
        r.time.reserve(time->data.size());
        for (double t : time->data)
            r.time.push_back(t * scale);
        r.intensity = intensity->data;
    }
    return r;
}

RunSummary MsFileReader::run() const {
    const MSData& msd = *msd_;
    RunSummary r;
    r.runId = msd.run.id;
    r.startTimeStamp = msd.run.startTimeStamp;
    // The run's default source file is used first, then the first listed source file, then none.
    const SourceFilePtr source =
        msd.run.defaultSourceFilePtr ? msd.run.defaultSourceFilePtr
                                     : msd.fileDescription.sourceFilePtrs.empty() ? SourceFilePtr()
                                                                                 : msd.fileDescription.sourceFilePtrs.front();
    if (source)
        r.fileFormat = namesBelow(*source, MS_mass_spectrometer_file_format);
    const CVID format = nativeIdFormat(msd);
    // The format name is filled only when the document's native id format is known.
    if (format != CVID_Unknown)
        r.nativeIdFormat = CVParam(format).name();
    for (const SourceFilePtr& f : msd.fileDescription.sourceFilePtrs)
        if (f)
            r.sourceFiles.push_back(f->name);
    for (const CVParam& c : msd.fileDescription.fileContent.cvParams)
        if (c.cvid != CVID_Unknown)
            r.fileContent.push_back(c.name());
    for (const SoftwarePtr& s : msd.softwarePtrs) {
        if (!s)
            continue;
        std::string name = namesBelow(*s, MS_software);
        // Falls back to the software id when no term below the software term names it. The version
        // is then appended after a space.
        if (name.empty())
            name = s->id;
        r.software.push_back(s->version.empty() ? name : name + " " + s->version);
    }
    return r;
}

InstrumentSummary MsFileReader::instrument() const {
    InstrumentSummary r;
    const MSData& msd = *msd_;
    // No configuration, or a null first one, gives an all-empty summary.
    if (msd.instrumentConfigurationPtrs.empty() || !msd.instrumentConfigurationPtrs.front())
        return r;
    InstrumentConfiguration configuration = *msd.instrumentConfigurationPtrs.front();
    const data::CVTranslator translator;
    const LegacyAdapter_Instrument adapter(configuration, translator);
    r.id = configuration.id;
    // Each field is read independently; a component the configuration lacks leaves only its own
    // field empty.
    r.manufacturer = known([&] { return adapter.manufacturer(); });
    r.model = known([&] { return adapter.model(); });
    r.ionisation = known([&] { return adapter.ionisation(); });
    r.analyzer = known([&] { return adapter.analyzer(); });
    r.detector = known([&] { return adapter.detector(); });
    return r;
}

std::string MsFileReader::spectrumId(std::size_t index) const {
    if (index >= spectrumCount())
        throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) + " is out of range.");
    // Reads the id from the list's identity entry without loading the spectrum itself.
    return msd_->run.spectrumListPtr->spectrumIdentity(index).id;
}

std::string MsFileReader::chromatogramId(std::size_t index) const {
    if (index >= chromatogramCount())
        throw std::out_of_range("[MsFileReader] Chromatogram index " + std::to_string(index) + " is out of range.");
    // Reads the id from the identity entry without loading the chromatogram or its arrays.
    return msd_->run.chromatogramListPtr->chromatogramIdentity(index).id;
}

}  // namespace msdata
}  // namespace kavro
