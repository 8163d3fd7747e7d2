// MsFileReader: spectra and chromatograms as the document model holds them, for a writer.
#include <stdexcept>
#include <string>

#include "summary/reader/MsFileReader.hpp"

namespace kavro {
namespace summary {

// Returns the spectrum at index as the document model holds it, with its binary arrays only when
// withArrays is set. An index the list lacks throws std::out_of_range and a null result throws
// std::runtime_error, so a caller always gets a non-null pointer.
msdata::SpectrumPtr MsFileReader::modelSpectrum(std::size_t index, bool withArrays) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    // The check is made on the leased list itself, so the message can report that list's size, or
    // 0 when no list was leased.
    if (!list.get() || !list.get()->has(index))
        throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) +
                                " is out of range; the file has " + std::to_string(list.get() ? list.get()->size() : 0) +
                                " spectra.");
    msdata::SpectrumPtr s = list.get()->spectrum(index, withArrays);
    if (!s) throw std::runtime_error("[MsFileReader] Null spectrum at index " + std::to_string(index));
    return s;
}

msdata::ChromatogramPtr MsFileReader::modelChromatogram(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->own();  // the chromatograms share its stream
    // A run without a chromatogram list counts as having zero chromatograms, so every index is out
    // of range then.
    const std::size_t count = msd_->run.chromatogramListPtr ? msd_->run.chromatogramListPtr->size() : 0;
    if (index >= count)
        throw std::out_of_range("[MsFileReader] Chromatogram index " + std::to_string(index) +
                                " is out of range; the file has " + std::to_string(count) + " chromatograms.");
    // Always read with its arrays, while the lease of the spectrum list is still held.
    msdata::ChromatogramPtr c = msd_->run.chromatogramListPtr->chromatogram(index, true);
    if (!c) throw std::runtime_error("[MsFileReader] Null chromatogram at index " + std::to_string(index));
    return c;
}

}  // namespace summary
}  // namespace kavro
