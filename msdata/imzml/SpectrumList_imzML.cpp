/*
 * Serves an imzML run's spectra by wrapping the document's spectrum list: every query but
 * spectrum(), setDataProcessingPtr() and cursor() passes to the inner list unchanged. spectrum()
 * reads the inner spectrum with its array terms, sets defaultArrayLength from the first array
 * stored in the .ibd, then, for reads with arrays, fills each array from the .ibd and checks that
 * the m/z and intensity counts agree. Cursors share the same Binary, but each list object keeps
 * its own cached m/z array.
 */
#include "msdata/imzml/SpectrumList_imzML.hpp"

#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace imzml {

SpectrumList_imzML::SpectrumList_imzML(SpectrumListPtr inner, std::shared_ptr<const Binary> binary)
    : inner_(std::move(inner)), binary_(std::move(binary)) {
    // The list starts with the inner list's data processing, so a wrapped list reports the same
    // one until it is set.
    dp = inner_->dataProcessingPtr();
}

void SpectrumList_imzML::setDataProcessingPtr(DataProcessingPtr dp_) {
    dp = dp_;
    // The inner list takes the new value only when it is a SpectrumListBase; otherwise only this
    // wrapper holds it.
    if (auto base = std::dynamic_pointer_cast<SpectrumListBase>(inner_)) base->setDataProcessingPtr(dp_);
}

SpectrumListPtr SpectrumList_imzML::cursor() const {
    SpectrumListPtr innerCursor = inner_->cursor();
    // An inner list that cannot make a cursor gives none here either.
    if (!innerCursor) return nullptr;
    return std::make_shared<SpectrumList_imzML>(innerCursor, binary_);
}

SpectrumPtr SpectrumList_imzML::spectrum(std::size_t index, bool getBinaryData) const {
    // The arrays' terms are read either way: they give the length the document leaves 0.
    SpectrumPtr s = inner_->spectrum(index, true);
    const std::string where = describeSpectrum(*s);
    const std::int64_t position = s->sourceFilePosition;
    bool lengthSet = false;
    for (const BinaryDataArrayPtr& array : s->binaryDataArrayPtrs) {
        if (!array) continue;
        std::optional<ExternalArray> external;
        try {
            external = externalArrayOf(*array, where, position);
        } catch (const util::malformed_data_error&) {
            // A read without arrays serves the document's part; the fault is the arrays'.
            if (getBinaryData) throw;
        }
        // An array with no part in the .ibd keeps what the document gave it.
        if (!external) continue;
        // Only the first external array sets the length: an m/z array of 1200 values gives 1200
        // even if a later array differs, which the size check below then reports.
        if (!lengthSet) {
            s->defaultArrayLength = static_cast<std::size_t>(external->length);
            lengthSet = true;
        }
        if (!getBinaryData) continue;
        // The fault is checked only here, after the length is set, so reads without arrays still
        // succeed on a mismatched .ibd.
        if (!binary_->fault.empty())
            throw util::malformed_data_error("[SpectrumList_imzML] " + where + ": " + binary_->fault, position);
        const bool shared = binary_->continuous && array->hasCVParam(cv::MS_m_z_array);
        if (shared && cachedArray_ && *cachedArray_ == *external) {
            array->data = cachedData_;
            array->integers = cachedIntegers_;
            continue;
        }
        readExternalArray(*binary_->ibd, *external, *array, where, position);
        if (shared) {
            // The key is dropped before the copies, so a copy that throws leaves no key paired
            // with data from another array.
            cachedArray_.reset();
            cachedData_ = array->data;
            cachedIntegers_ = array->integers;
            cachedArray_ = external;
        }
    }
    if (getBinaryData) {
        const BinaryDataArrayPtr mz = s->getMZArray(), intensity = s->getIntensityArray();
        // Compared only when both arrays are present; a spectrum missing either one passes.
        if (mz && intensity && mz->data.size() != intensity->data.size())
            throw util::malformed_data_error("[SpectrumList_imzML] " + where + ": its m/z array holds " +
                                                 std::to_string(mz->data.size()) + " values, its intensity array " +
                                                 std::to_string(intensity->data.size()),
                                             position);
    } else {
        // The terms were read only for the length, so a read without arrays returns none.
        s->binaryDataArrayPtrs.clear();
    }
    return s;
}

}  // namespace imzml
}  // namespace msdata
}  // namespace kavro
