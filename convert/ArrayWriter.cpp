/*
 * Writes indexed mzML from a caller's values, either as a spectrum read from a reader with its m/z
 * and intensity arrays replaced (writeFrom) or as a spectrum made from plain fields (writeNew).
 * Both paths check the lengths and set the peak sums through setSums, then pass the spectrum and
 * one view per kept array to write(). write() encodes each array from its view, or from the
 * array's own values when it has no view, into the reused arrays_ and scratch_ members. The
 * constructor begins the document, spectra and then chromatograms follow, and finish() closes it.
 */
#include "convert/ArrayWriter.hpp"

#include <algorithm>
#include <stdexcept>

#include "convert/InputDescription.hpp"
#include "cv/CVTermInfo.hpp"
#include "data/Conversions.hpp"

namespace kavro {
namespace convert {

using msdata::BinaryDataArray;
using msdata::BinaryDataArrayPtr;
using msdata::CVParam;

namespace {

// Lengths are compared only when both arrays are given; a single given array is never refused
// here.
void checkLengths(const ValuesView& mz, const ValuesView& intensity) {
    if (mz.given && intensity.given && mz.size != intensity.size)
        throw std::invalid_argument("[ArrayWriter] The m/z array holds " + std::to_string(mz.size) +
                                    " values, the intensity array " + std::to_string(intensity.size) + ".");
}

// The total ion current, base peak and observed m/z range of the values, set on the
// spectrum; with `onlyStated`, only those terms it states already.
void setSums(msdata::Spectrum& s, const ValuesView& mz, const ValuesView& intensity, bool onlyStated) {
    // Peaks beyond the shorter of the two arrays take no part in the sums.
    const std::size_t n = std::min(mz.size, intensity.size);
    // Because baseIntensity starts at -1, the first peak with a non-negative intensity becomes the
    // base peak, and the strict > keeps the earliest of equal maxima: intensities {5, 9, 9} give
    // the base peak at index 1.
    double tic = 0, baseMz = 0, baseIntensity = -1, low = 0, high = 0;
    for (std::size_t k = 0; k < n; ++k) {
        tic += intensity.data[k];
        if (intensity.data[k] > baseIntensity) baseIntensity = intensity.data[k], baseMz = mz.data[k];
        if (k == 0 || mz.data[k] < low) low = mz.data[k];
        if (k == 0 || mz.data[k] > high) high = mz.data[k];
    }
    // A term the spectrum already states is rewritten when the value is known and erased when it
    // is not (no peaks means no base peak or range). A missing term is added only when onlyStated
    // is false and the value is known. The unit is used only when a term is added.
    auto put = [&s, onlyStated](cv::CVID term, double value, bool known, cv::CVID unit) {
        auto it = std::find_if(s.cvParams.begin(), s.cvParams.end(), [term](const CVParam& p) { return p.cvid == term; });
        if (it == s.cvParams.end()) {
            if (!onlyStated && known) s.cvParams.push_back(CVParam(term, value, unit));
        } else if (known) {
            it->value = data::toText(value);
        } else {
            s.cvParams.erase(it);
        }
    };
    // The total ion current is always known, so an empty spectrum states 0.
    put(cv::MS_total_ion_current, tic, true, cv::MS_number_of_counts);
    put(cv::MS_base_peak_m_z, baseMz, n > 0, cv::MS_m_z);
    put(cv::MS_base_peak_intensity, baseIntensity, n > 0, cv::MS_number_of_counts);
    put(cv::MS_lowest_observed_m_z, low, n > 0, cv::MS_m_z);
    put(cv::MS_highest_observed_m_z, high, n > 0, cv::MS_m_z);
}

// The term of an accession the vocabulary knows; std::invalid_argument otherwise.
cv::CVID termOf(const std::string& accession) {
    // A lookup that throws and one that returns CVID_Unknown both end in the same
    // invalid_argument.
    cv::CVID cvid = cv::CVID_Unknown;
    try {
        cvid = cv::termRecord(accession).cvid;
    } catch (const std::exception&) {
    }
    if (cvid == cv::CVID_Unknown)
        throw std::invalid_argument("[ArrayWriter] Unknown term accession \"" + accession + "\".");
    return cvid;
}

// An empty array carrying only its kind term and unit, to be filled from a caller's view.
BinaryDataArrayPtr arrayOf(cv::CVID kind, cv::CVID unit) {
    auto a = std::make_shared<BinaryDataArray>();
    a->cvParams.push_back(CVParam(kind, "", unit));
    return a;
}

// An array keeps its values in one of three stores, so the largest of them is its length.
std::size_t valuesOf(const BinaryDataArray& a) {
    return std::max({a.data.size(), a.integers.size(), a.strings.size()});
}

}  // namespace

ArrayWriter::ArrayWriter(const std::string& path, const msdata::WriterOptions& options,
                         const summary::MsFileReader* source, const std::string& sourcePath)
    : writer_(std::make_unique<msdata::MzmlWriter>(path, options)) {
    // With no source, the header stays a default MSData.
    msdata::MSData header;
    if (source) {
        header = source->document();
        describeInput(sourcePath, header);
    }
    writer_->begin(header, msdata::DocumentPlan());
}

ArrayWriter::~ArrayWriter() = default;

// k counts only the non-null arrays, so views[k] pairs with the k-th non-null array. When the view
// is missing or null, the array's own decoded values are encoded. arrays_ is cleared and refilled
// on every call, which leaves one encoded entry per non-null array.
void ArrayWriter::write(msdata::Spectrum& s, const std::vector<const ValuesView*>& views) {
    arrays_.clear();
    std::size_t k = 0;
    for (const BinaryDataArrayPtr& a : s.binaryDataArrayPtrs) {
        if (!a) continue;
        arrays_.emplace_back();
        const msdata::ArrayEncoding& encoding = msdata::encodingFor(*a, writer_->options().encoding);
        if (k < views.size() && views[k])
            msdata::encodeValues(views[k]->data, views[k]->size, a->cvParamChild(cv::MS_binary_data_type).cvid, encoding,
                                 arrays_.back(), scratch_);
        else
            msdata::encodeArray(*a, encoding, arrays_.back(), scratch_);
        ++k;
    }
    writer_->writeSpectrum(s, arrays_);
}

void ArrayWriter::writeFrom(const summary::MsFileReader& from, std::size_t index, ValuesView mz, ValuesView intensity) {
    checkLengths(mz, intensity);
    // Read with its arrays, so the arrays that are kept still hold their values for encoding.
    msdata::SpectrumPtr s = from.modelSpectrum(index, true);
    std::vector<BinaryDataArrayPtr> arrays;
    for (const BinaryDataArrayPtr& a : s->binaryDataArrayPtrs)
        if (a) arrays.push_back(a);
    BinaryDataArrayPtr mzArray, intensityArray;
    for (const BinaryDataArrayPtr& a : arrays) {
        // Only the first m/z array and the first intensity array are replaced; an array with both
        // terms counts as m/z.
        if (!mzArray && a->hasCVParam(cv::MS_m_z_array)) mzArray = a;
        else if (!intensityArray && a->hasCVParam(cv::MS_intensity_array)) intensityArray = a;
    }
    // Arrays asked for that the spectrum lacks are made.
    if (mz.given && !mzArray) arrays.push_back(mzArray = arrayOf(cv::MS_m_z_array, cv::MS_m_z));
    if (intensity.given && !intensityArray)
        arrays.push_back(intensityArray = arrayOf(cv::MS_intensity_array, cv::MS_number_of_counts));
    // The new peak count, taken from m/z first. SIZE_MAX means neither array was given, so every
    // array is kept.
    const std::size_t length = mz.given ? mz.size : intensity.given ? intensity.size : SIZE_MAX;
    std::vector<const ValuesView*> views;
    std::vector<BinaryDataArrayPtr> kept;
    for (const BinaryDataArrayPtr& a : arrays) {
        const ValuesView* view = a == mzArray && mz.given ? &mz : a == intensityArray && intensity.given ? &intensity : nullptr;
        // For example, with 100 m/z values given, an 80-value charge array is dropped; the
        // replaced arrays are never dropped.
        if (!view && length != SIZE_MAX && valuesOf(*a) != length) continue;  // no longer one value per peak
        kept.push_back(a);
        views.push_back(view);
    }
    s->binaryDataArrayPtrs = kept;
    // When only one array is given, the other side comes from the spectrum's existing array.
    // onlyStated leaves terms the spectrum does not state unadded. With neither array given, the
    // sums stay as they were read.
    if (mz.given || intensity.given) {
        const ValuesView mzValues = mz.given ? mz : ValuesView{mzArray ? mzArray->data.data() : nullptr, mzArray ? mzArray->data.size() : 0, true};
        const ValuesView inValues = intensity.given ? intensity
                                                    : ValuesView{intensityArray ? intensityArray->data.data() : nullptr,
                                                                 intensityArray ? intensityArray->data.size() : 0, true};
        setSums(*s, mzValues, inValues, true);
    }
    write(*s, views);
}

void ArrayWriter::writeNew(const SpectrumFields& f, ValuesView mz, ValuesView intensity) {
    checkLengths(mz, intensity);
    msdata::Spectrum s;
    // After two spectra have been written, an empty id becomes "scan=3".
    s.id = f.id.empty() ? "scan=" + std::to_string(writer_->spectraWritten() + 1) : f.id;
    s.set(cv::MS_ms_level, f.msLevel);
    // Any level other than 1, including 0, is stated as MSn.
    s.cvParams.push_back(CVParam(f.msLevel == 1 ? cv::MS_MS1_spectrum : cv::MS_MSn_spectrum));
    if (f.centroid >= 0) s.cvParams.push_back(CVParam(f.centroid ? cv::MS_centroid_spectrum : cv::MS_profile_spectrum));
    if (f.polarity) s.cvParams.push_back(CVParam(f.polarity > 0 ? cv::MS_positive_scan : cv::MS_negative_scan));
    // Both arrays now count as given, so the sums and encoding use them even at size 0. The length
    // check above has already run with the caller's flags.
    mz.given = intensity.given = true;
    setSums(s, mz, intensity, false);
    for (const SpectrumFields::Term& t : f.terms)
        s.cvParams.push_back(CVParam(termOf(t.accession), t.value, t.unitAccession.empty() ? cv::CVID_Unknown : termOf(t.unitAccession)));
    // There is always exactly one scan; it has a start time only when retentionTime is not NaN.
    s.scanList.set(cv::MS_no_combination);
    s.scanList.scans.emplace_back();
    if (!std::isnan(f.retentionTime)) s.scanList.scans.back().set(cv::MS_scan_start_time, f.retentionTime, cv::UO_second);
    if (!std::isnan(f.precursorMz)) {
        msdata::Precursor p;
        p.selectedIons.emplace_back();
        p.selectedIons.back().set(cv::MS_selected_ion_m_z, f.precursorMz, cv::MS_m_z);
        // A charge of 0 leaves the charge state out.
        if (f.precursorCharge) p.selectedIons.back().set(cv::MS_charge_state, f.precursorCharge);
        s.precursors.push_back(p);
    }
    // The two arrays are in the same order as the views passed to write().
    s.binaryDataArrayPtrs = {arrayOf(cv::MS_m_z_array, cv::MS_m_z), arrayOf(cv::MS_intensity_array, cv::MS_number_of_counts)};
    write(s, {&mz, &intensity});
}

void ArrayWriter::writeChromatograms(const summary::MsFileReader& from) {
    // Each chromatogram is read as a model with its arrays and written as read.
    for (std::size_t i = 0; i < from.chromatogramCount(); ++i) writer_->writeChromatogram(*from.modelChromatogram(i));
}

void ArrayWriter::finish() { writer_->close(); }

std::size_t ArrayWriter::spectraWritten() const { return writer_->spectraWritten(); }
const std::string& ArrayWriter::path() const { return writer_->path(); }

}  // namespace convert
}  // namespace kavro
