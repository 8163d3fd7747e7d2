// MsFileReader: lookups by scan number and id, and the parameters of elements.
#include <stdexcept>
#include <string>

#include "summary/MsFileReader.hpp"
#include "summary/ScanLookup.hpp"

namespace kavro {
namespace summary {

using namespace msdata;

std::vector<std::size_t> MsFileReader::findAllByScanNumber(int scanNumber) const {
    const SpectrumCursors::Lease list = cursors_->own();
    if (!list.get()) return {};
    return summary::findAllByScanNumber(*msd_, scanNumber);
}

std::size_t MsFileReader::findById(const std::string& id) const {
    const SpectrumCursors::Lease list = cursors_->own();
    return list.get() ? list.get()->find(id) : 0;
}

std::size_t MsFileReader::findChromatogramById(const std::string& id) const {
    const SpectrumCursors::Lease list = cursors_->own();  // the chromatograms share its stream
    const ChromatogramList* chromatograms = msd_->run.chromatogramListPtr.get();
    return chromatograms ? chromatograms->find(id) : 0;
}

std::vector<TermSummary> MsFileReader::spectrumTerms(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->any(index);
    if (!list.get() || !list.get()->has(index))
        throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) + " is out of range.");
    // With the arrays: their parameters are read with them.
    const SpectrumPtr sp = list.get()->spectrum(index, true);
    if (!sp) throw std::runtime_error("[MsFileReader] Null spectrum at index " + std::to_string(index));
    return summary::spectrumTerms(*sp);
}

std::vector<TermSummary> MsFileReader::chromatogramTerms(std::size_t index) const {
    const SpectrumCursors::Lease list = cursors_->own();  // the chromatograms share its stream
    const ChromatogramList* chromatograms = msd_->run.chromatogramListPtr.get();
    if (!chromatograms || index >= chromatograms->size())
        throw std::out_of_range("[MsFileReader] Chromatogram index " + std::to_string(index) + " is out of range.");
    const ChromatogramPtr c = chromatograms->chromatogram(index, true);
    if (!c) throw std::runtime_error("[MsFileReader] Null chromatogram at index " + std::to_string(index));
    return summary::chromatogramTerms(*c);
}

// The header was read at open and is not changed after it: no list to lease.
std::vector<TermSummary> MsFileReader::runTerms() const { return summary::runTerms(*msd_); }

}  // namespace summary
}  // namespace kavro
