/*
 * Turns the spectrum list, chromatogram list and header of an msdata document into the plain
 * summary structs. Every list read takes a SpectrumCursors lease and holds it for the whole read:
 * any(index) for spectra, own() for what shares the document's stream. fetch() turns a missing
 * index or null spectrum into an exception. summarize() fills a summary from the spectrum's terms
 * and computes the total ion current and base peak from its arrays when needed. The peak accessors
 * share arraysOf()'s length check, and run() and instrument() read the header alone.
 */
#include "summary/reader/MsFileReader.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "msdata/MSDataFile.hpp"
#include "summary/values/Precursor.hpp"
#include "summary/values/ScanLookup.hpp"
#include "summary/values/ScanNumber.hpp"
#include "summary/values/StartTime.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

using namespace cv;
using namespace msdata;

namespace {

// Quiet NaN marks every unknown numeric value in the summaries.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Spectrum index of list (null: no spectra), with or without its arrays; out_of_range
// beyond the list.
SpectrumPtr fetch(const SpectrumList* list, std::size_t index, bool getBinaryData) {
    // A null list and an index past its end fail alike with out_of_range; the message then counts
    // 0 spectra.
    if (!list || !list->has(index))
        throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) +
                                " is out of range; the file has " + std::to_string(list ? list->size() : 0) +
                                " spectra.");
    SpectrumPtr sp = list->spectrum(index, getBinaryData);
    if (!sp)
        throw std::runtime_error("[MsFileReader] Null spectrum at index " + std::to_string(index));
    return sp;
}

// The value, NaN when absent.
double orNaN(const std::optional<double>& v) { return v ? *v : kNaN; }

// The parameter as double, NaN when absent.
double valueOrNaN(const ParamContainer& p, CVID cvid) { return orNaN(termValue(p, cvid)); }

// True when the spectrum or its first scan carries the term.
bool saysSo(const Spectrum& s, CVID cvid) {
    // The spectrum's own terms are checked first, then only its first scan; later scans are not
    // looked at.
    return s.hasCVParam(cvid) || (!s.scanList.scans.empty() && s.scanList.scans.front().hasCVParam(cvid));
}

// Seconds per unit of a time array; 1 when the unit is seconds or not given.
double secondsPerUnit(const BinaryDataArray& a) {
    // Only the time array's units are read; minutes scale by 60 and hours by 3600, so a time of
    // 1.5 minutes becomes 90 seconds. Any other unit leaves the values as they are.
    for (const CVParam& c : a.cvParams)
        if (c.cvid == MS_time_array) {
            if (c.units == UO_minute)
                return 60;
            if (c.units == UO_hour)
                return 3600;
        }
    return 1;
}

// The precursor with every selected ion, missing values NaN.
PrecursorSummary precursorSummary(const Precursor& p) {
    PrecursorSummary r;
    r.spectrumId = p.spectrumID;
    r.collisionEnergy = orNaN(collisionEnergy(p));
    r.activation = namesBelow(p.activation, MS_dissociation_method);
    r.isolationTarget = valueOrNaN(p.isolationWindow, MS_isolation_window_target_m_z);
    r.isolationLowerOffset = valueOrNaN(p.isolationWindow, MS_isolation_window_lower_offset);
    r.isolationUpperOffset = valueOrNaN(p.isolationWindow, MS_isolation_window_upper_offset);
    r.selectedIons.reserve(p.selectedIons.size());
    for (const SelectedIon& ion : p.selectedIons) {
        const SelectedIonSummary values = selectedIonValues(ion);
        // An m/z of 0 counts as unknown and becomes NaN, while a charge of 0 stays 0 and
        // chargeGiven tells the cases apart.
        r.selectedIons.push_back(PrecursorIon{values.mz == 0 ? kNaN : values.mz, values.charge, values.chargeGiven,
                                              orNaN(values.intensity), selectedIonTerms(ion)});
    }
    r.terms = precursorTerms(p);
    return r;
}

// Defined below, beside peaks().
std::pair<const std::vector<double>*, const std::vector<double>*> arraysOf(const Spectrum& s, std::size_t index);
void mzAndIntensity(const Spectrum& s, std::size_t index, std::vector<double>& mz, std::vector<double>& intensity);
PeakView viewOf(const SpectrumPtr& sp, std::size_t index);
PeakArrays ownArrays(SpectrumPtr sp, std::size_t index);

}  // namespace

// Both file constructors open an MSDataFile and hand it to the document constructor as a shared
// MSData, so all three share one setup.
MsFileReader::MsFileReader(const std::string& filename)
    : MsFileReader(std::shared_ptr<MSData>(std::make_shared<MSDataFile>(filename))) {}

MsFileReader::MsFileReader(const std::string& filename, const util::gzip_index_options& options)
    : MsFileReader(std::shared_ptr<MSData>(std::make_shared<MSDataFile>(filename, options))) {}

MsFileReader::MsFileReader(std::shared_ptr<MSData> document) : msd_(std::move(document)) {
    if (!msd_)
        throw std::invalid_argument("[MsFileReader] Null document.");
    // Decided once at open: a null spectrum list counts as one that does not write sums.
    listSums_ = msd_->run.spectrumListPtr && msd_->run.spectrumListPtr->writesComputedPeakSums();
    cursors_ = std::make_unique<SpectrumCursors>(msd_->run.spectrumListPtr);
}

std::size_t MsFileReader::spectrumCount() const { return cursors_->size(); }

std::optional<std::size_t> MsFileReader::knownSpectrumCount() const {
    const SpectrumCursors::Lease list = cursors_->own();
    // A document with no spectrum list knows its count, 0, rather than returning none.
    if (!list.get()) return 0;
    return list.get()->knownSize();
}

bool MsFileReader::hasSpectrum(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->own();
    return list.get() && list.get()->has(index);
}

SpectrumSummary MsFileReader::spectrum(std::size_t index) const {
    // A list that sums the peaks parses them either way: its spectrum comes with the
    // arrays that the values are computed from, in one read.
    const SpectrumCursors::Lease list = cursors_->any(index);
    // A list that writes sums is read with its arrays at once, so summarize() computes the values
    // without a second fetch. Otherwise the arrays are read later, only when the file lacks a
    // value.
    const SpectrumPtr sp = fetch(list.get(), index, listSums_);
    return summarize(list.get(), *sp, index, listSums_, listSums_ ? sp.get() : nullptr);
}

SpectrumSummary MsFileReader::spectrum(std::size_t index, PeakView& peaks) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    const SpectrumPtr sp = fetch(list.get(), index, true);
    SpectrumSummary r = summarize(list.get(), *sp, index, listSums_, sp.get());
    peaks = viewOf(sp, index);
    return r;
}

SpectrumSummary MsFileReader::spectrum(std::size_t index, PeakArrays& peaks) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    SpectrumPtr sp = fetch(list.get(), index, true);
    SpectrumSummary r = summarize(list.get(), *sp, index, listSums_, sp.get());
    // summarize() runs first because ownArrays takes sp by move. That way no second reference
    // keeps its arrays from being taken over.
    peaks = ownArrays(std::move(sp), index);
    return r;
}

SpectrumSummary MsFileReader::summarize(const SpectrumList* list, const Spectrum& spectrum, std::size_t index,
                                        bool listSums, const Spectrum* withArrays) const {
    const Spectrum* sp = &spectrum;
    const CVID format = nativeIdFormat(*msd_);

    SpectrumSummary r;
    r.index = index;
    r.id = sp->id;
    // The peak list scans term is passed for ids that number no scan; the header describes the MGF
    // case.
    r.scanNumber = scanNumberOrFirstPeakListScan(format, sp->id, index, sp->cvParam(MS_peak_list_scans).value);
    r.msLevel = sp->cvParam(MS_ms_level).valueAs<int>();
    r.retentionTime = orNaN(startTimeSeconds(*sp, TimeUnits::SecondsMinutesHours));
    // Positive is checked first, so a spectrum stating both polarities counts as +1.
    r.polarity = saysSo(*sp, MS_positive_scan) ? 1 : saysSo(*sp, MS_negative_scan) ? -1 : 0;
    // Unlike polarity, the centroid state is read from the spectrum's own terms only, not its
    // scans.
    r.centroid = sp->hasCVParam(MS_centroid_spectrum) ? 1 : sp->hasCVParam(MS_profile_spectrum) ? 0 : -1;
    r.peakCount = sp->defaultArrayLength;
    r.title = sp->cvParam(MS_spectrum_title).value;
    r.filePosition = sp->sourceFilePosition;
    const std::optional<IonMobility> mobility = summary::ionMobility(*sp);
    r.ionMobility = mobility ? mobility->value : kNaN;
    r.ionMobilityKind = mobility ? mobility->kind : IonMobilityKind::None;

    // Set to NaN before the precursors are read, so a spectrum without precursors or selected ions
    // keeps NaN here. The charge stays 0.
    r.precursorMz = r.precursorIntensity = r.collisionEnergy = kNaN;
    r.isolationTarget = r.isolationLowerOffset = r.isolationUpperOffset = kNaN;
    r.precursors.reserve(sp->precursors.size());
    for (const Precursor& p : sp->precursors)
        r.precursors.push_back(precursorSummary(p));
    // The flat fields copy the first precursor and its first selected ion; the full list stays in
    // r.precursors.
    if (!r.precursors.empty()) {
        const PrecursorSummary& p = r.precursors.front();
        r.precursorId = p.spectrumId;
        r.collisionEnergy = p.collisionEnergy;
        r.activation = p.activation;
        r.isolationTarget = p.isolationTarget;
        r.isolationLowerOffset = p.isolationLowerOffset;
        r.isolationUpperOffset = p.isolationUpperOffset;
        if (!p.selectedIons.empty()) {
            const PrecursorIon& ion = p.selectedIons.front();
            r.precursorMz = ion.mz;
            r.precursorCharge = ion.charge;
            r.precursorChargeGiven = ion.chargeGiven;
            r.precursorIntensity = ion.intensity;
        }
    }

    // When the list writes computed sums, its terms are ignored so the values count as computed
    // rather than read from the file.
    const CVParam tic = listSums ? CVParam() : sp->cvParam(MS_total_ion_current);
    const CVParam bpMz = listSums ? CVParam() : sp->cvParam(MS_base_peak_m_z);
    const CVParam bpIntensity = listSums ? CVParam() : sp->cvParam(MS_base_peak_intensity);
    r.totalIonCurrentFromFile = !tic.empty();
    // A base peak counts as given only when both its m/z and its intensity terms are present.
    r.basePeakFromFile = !bpMz.empty() && !bpIntensity.empty();
    if (r.totalIonCurrentFromFile)
        r.totalIonCurrent = tic.valueAs<double>();
    if (r.basePeakFromFile) {
        r.basePeakMz = bpMz.valueAs<double>();
        r.basePeakIntensity = bpIntensity.valueAs<double>();
    }
    if (!r.totalIonCurrentFromFile || !r.basePeakFromFile) {
        SpectrumPtr fetched;  // the spectrum read again with its arrays, when they were not given
        std::pair<const std::vector<double>*, const std::vector<double>*> arrays;
        try {
            // The spectrum is read again with its arrays only when the caller passed none.
            if (!withArrays)
                fetched = fetch(list, index, true);
            arrays = arraysOf(withArrays ? *withArrays : *fetched, index);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Peaks the library cannot decode leave the values unknown; the header stands.
            if (!r.totalIonCurrentFromFile)
                r.totalIonCurrent = kNaN;
            if (!r.basePeakFromFile)
                r.basePeakMz = r.basePeakIntensity = kNaN;
            return r;
        }
        // A spectrum without arrays reads as empty ones: the sum stays 0 and the base peak becomes
        // NaN.
        static const std::vector<double> none;
        const std::vector<double>& mz = arrays.first ? *arrays.first : none;
        const std::vector<double>& intensity = arrays.second ? *arrays.second : none;
        double sum = 0;
        // top starts at mz.size() as "no peak yet"; arraysOf guarantees equal lengths. The strict
        // > keeps the first of equal maxima, so intensities 5, 9, 9 give top 1 and a sum of 23.
        std::size_t top = mz.size();
        for (std::size_t i = 0; i < intensity.size(); ++i) {
            sum += intensity[i];
            if (top == mz.size() || intensity[i] > intensity[top])
                top = i;
        }
        if (!r.totalIonCurrentFromFile)
            r.totalIonCurrent = sum;
        if (!r.basePeakFromFile) {
            r.basePeakMz = top < mz.size() ? mz[top] : kNaN;
            r.basePeakIntensity = top < mz.size() ? intensity[top] : kNaN;
        }
    }
    return r;
}

namespace {

// The m/z and intensity arrays of a spectrum read with its binary data, both null
// without arrays; throws when their lengths differ.
std::pair<const std::vector<double>*, const std::vector<double>*> arraysOf(const Spectrum& s, std::size_t index) {
    const BinaryDataArrayPtr m = s.getMZArray();
    const BinaryDataArrayPtr i = s.getIntensityArray();
    // Both are null when either array is missing, so callers test only the first pointer.
    if (!m || !i)
        return {nullptr, nullptr};
    // The pointers point into the spectrum's arrays and stay valid only while the spectrum is
    // held.
    if (m->data.size() != i->data.size())
        throw util::malformed_data_error("[MsFileReader] Spectrum " + std::to_string(index) + " has " +
                                         std::to_string(m->data.size()) + " m/z values but " +
                                         std::to_string(i->data.size()) + " intensities.");
    return {&m->data, &i->data};
}

// The same as copies (both empty without arrays).
void mzAndIntensity(const Spectrum& s, std::size_t index, std::vector<double>& mz, std::vector<double>& intensity) {
    mz.clear();
    intensity.clear();
    const auto arrays = arraysOf(s, index);
    if (!arrays.first)
        return;
    mz = *arrays.first;
    intensity = *arrays.second;
}

}  // namespace

void MsFileReader::peaks(std::size_t index, std::vector<double>& mz, std::vector<double>& intensity) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    mzAndIntensity(*fetch(list.get(), index, true), index, mz, intensity);
}

void MsFileReader::peaks(std::size_t index, std::vector<double>& mz, std::vector<double>& intensity,
                         std::vector<double>& ionMobility, IonMobilityKind& kind) const {
    // The view's arrays are copied while v still holds the spectrum; the ion mobility values are
    // moved, as v owns them.
    PeakView v = peakView(index);
    mz = v.mz ? *v.mz : std::vector<double>();
    intensity = v.intensity ? *v.intensity : std::vector<double>();
    ionMobility = std::move(v.ionMobility);
    kind = v.ionMobilityKind;
}

namespace {

// A view of the arrays of sp, checked as mzAndIntensity checks them.
PeakView viewOf(const SpectrumPtr& sp, std::size_t index) {
    PeakView v;
    // Holding the spectrum here keeps the m/z and intensity pointers valid for the view's life.
    v.spectrum = sp;
    std::tie(v.mz, v.intensity) = arraysOf(*sp, index);
    std::optional<std::vector<double>> values = ionMobilityValues(*sp, v.ionMobilityKind);
    // Without arrays n is 0, so any non-empty ion mobility array then fails the check.
    const std::size_t n = v.mz ? v.mz->size() : 0;
    if (values && values->size() != n)
        throw util::malformed_data_error("[MsFileReader] Spectrum " + std::to_string(index) + " has " +
                                         std::to_string(n) + " m/z values but " + std::to_string(values->size()) +
                                         " ion mobility values.");
    if (values)
        v.ionMobility = std::move(*values);
    return v;
}

// The peaks of sp, checked as viewOf() checks them, in vectors of their own: an array that
// nothing but sp holds, sp being held by nothing else, is taken over, any other copied.
PeakArrays ownArrays(SpectrumPtr sp, std::size_t index) {
    // The view holds a second reference to the spectrum; it is dropped below so that use_count can
    // show whether sp alone holds it.
    PeakView v = viewOf(sp, index);
    PeakArrays r;
    r.ionMobility = std::move(v.ionMobility);
    r.ionMobilityKind = v.ionMobilityKind;
    if (!v.mz)
        return r;
    v.spectrum.reset();
    // Another holder, such as anything else that kept this spectrum, makes every array a copy.
    const bool ours = sp.use_count() == 1;
    bool tookMz = false, tookIntensity = false;
    for (const BinaryDataArrayPtr& a : sp->binaryDataArrayPtrs) {
        // An array is taken over only when nothing else shares it. When m/z and intensity are one
        // vector, moving it would empty the other, so both are copied.
        if (!ours || !a || a.use_count() != 1 || v.mz == v.intensity)
            continue;
        // Arrays are matched to the view by the address of their data.
        if (&a->data == v.mz) {
            r.mz = std::move(a->data);
            tookMz = true;
        } else if (&a->data == v.intensity) {
            r.intensity = std::move(a->data);
            tookIntensity = true;
        }
    }
    // The fallback copy reads through the view's pointer, still valid because sp holds the
    // spectrum.
    if (!tookMz)
        r.mz = *v.mz;
    if (!tookIntensity)
        r.intensity = *v.intensity;
    return r;
}

}  // namespace

PeakView MsFileReader::peakView(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    return viewOf(fetch(list.get(), index, true), index);
}

PeakArrays MsFileReader::peakArrays(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    return ownArrays(fetch(list.get(), index, true), index);
}

std::vector<DataArraySummary> MsFileReader::dataArrays(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    return summary::dataArrays(*fetch(list.get(), index, true));
}

std::size_t MsFileReader::findByScanNumber(int scanNumber) const {
    // The lookup reads through the document.
    const std::size_t n = spectrumCount();
    // The lease is held across the whole lookup, which reads through the document's stream.
    const SpectrumCursors::Lease list = cursors_->own();
    if (n == 0)
        return 0;
    return summary::findByScanNumber(*msd_, scanNumber, ScanLookup::NativeIdThenEveryId, n);
}

std::size_t MsFileReader::chromatogramCount() const {
    const SpectrumCursors::Lease list = cursors_->own();  // the chromatograms share its stream
    return msd_->run.chromatogramListPtr ? msd_->run.chromatogramListPtr->size() : 0;
}

ChromatogramData MsFileReader::chromatogram(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->own();  // the chromatograms share its stream
    const std::size_t count = msd_->run.chromatogramListPtr ? msd_->run.chromatogramListPtr->size() : 0;
    if (index >= count)
        throw std::out_of_range("[MsFileReader] Chromatogram index " + std::to_string(index) +
                                " is out of range; the file has " + std::to_string(count) + " chromatograms.");
    ChromatogramPtr c = msd_->run.chromatogramListPtr->chromatogram(index, true);
    if (!c)
        throw std::runtime_error("[MsFileReader] Null chromatogram at index " + std::to_string(index));
    ChromatogramData r;
    r.index = index;
    r.id = c->id;
    r.precursorMz = valueOrNaN(c->precursor.isolationWindow, MS_isolation_window_target_m_z);
    r.productMz = valueOrNaN(c->product.isolationWindow, MS_isolation_window_target_m_z);
    BinaryDataArrayPtr time, intensity;
    // The first time array and the first intensity array are taken; an array stating both terms
    // counts as time only.
    for (const BinaryDataArrayPtr& a : c->binaryDataArrayPtrs) {
        if (!a)
            continue;
        if (!time && a->hasCVParam(MS_time_array))
            time = a;
        else if (!intensity && a->hasCVParam(MS_intensity_array))
            intensity = a;
    }
    // When either array is missing, both vectors stay empty.
    if (time && intensity) {
        if (time->data.size() != intensity->data.size())
            throw util::malformed_data_error("[MsFileReader] Chromatogram " + std::to_string(index) + " has " +
                                             std::to_string(time->data.size()) + " times but " +
                                             std::to_string(intensity->data.size()) + " intensities.");
        const double scale = secondsPerUnit(*time);
        r.time.reserve(time->data.size());
        for (double t : time->data)
            r.time.push_back(t * scale);
        r.intensity = intensity->data;
    }
    return r;
}

RunSummary MsFileReader::run() const {
    const MSData& msd = *msd_;  // its header, as instrument() reads it
    RunSummary r;
    r.runId = msd.run.id;
    r.startTimeStamp = msd.run.startTimeStamp;
    // The run's default source file is preferred, then the first one listed, else none.
    const SourceFilePtr source =
        msd.run.defaultSourceFilePtr ? msd.run.defaultSourceFilePtr
                                     : msd.fileDescription.sourceFilePtrs.empty() ? SourceFilePtr()
                                                                                 : msd.fileDescription.sourceFilePtrs.front();
    if (source)
        r.fileFormat = namesBelow(*source, MS_mass_spectrometer_file_format);
    const CVID format = nativeIdFormat(msd);
    // An unknown native id format leaves the name empty rather than naming the unknown term.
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
        // Software without a named term falls back to its id; a version is appended after a space,
        // so name "X" with version "2" reads "X 2".
        if (name.empty())
            name = s->id;
        r.software.push_back(s->version.empty() ? name : name + " " + s->version);
    }
    const ReadRecord& read = msd.readRecord;
    r.readFormat = ReadFormat{read.format, read.version, read.indexed, read.compression};
    return r;
}

// The header was read at open and is not changed after it: no list to lease.
InstrumentSummary MsFileReader::instrument() const { return instrumentOf(*msd_, Unknowns::Empty); }

std::string MsFileReader::spectrumId(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->own();
    if (!list.get() || !list.get()->has(index))
        throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) + " is out of range.");
    // The id comes from the list's index of identities, without reading the spectrum element.
    return list.get()->spectrumIdentity(index).id;
}

std::string MsFileReader::chromatogramId(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->own();  // the chromatograms share its stream
    // The chromatogram list is read under the spectrum list's lease because both read the same
    // stream.
    const ChromatogramList* chromatograms = msd_->run.chromatogramListPtr.get();
    if (!chromatograms || index >= chromatograms->size())
        throw std::out_of_range("[MsFileReader] Chromatogram index " + std::to_string(index) + " is out of range.");
    return chromatograms->chromatogramIdentity(index).id;
}

}  // namespace summary
}  // namespace kavro
