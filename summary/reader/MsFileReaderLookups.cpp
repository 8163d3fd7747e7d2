// MsFileReader: lookups by scan number and id, and the parameters of elements.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "summary/reader/MsFileReader.hpp"
#include "summary/values/ScanLookup.hpp"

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
    if (!list.get()) return 0;
    // The list's index maps a shared id to one of its spectra; the first is the answer, as
    // for scan numbers.
    const std::size_t found = list.get()->find(id);
    if (found >= list.get()->size()) return found;
    const auto& shared = sharedIds(*list.get());
    const auto group = shared.find(id);
    return group == shared.end() ? found : group->second.front();
}

std::vector<std::size_t> MsFileReader::findAllById(const std::string& id) const {
    const SpectrumCursors::Lease list = cursors_->own();
    if (!list.get()) return {};
    const std::size_t found = list.get()->find(id);
    if (found >= list.get()->size()) return {};
    const auto& shared = sharedIds(*list.get());
    const auto group = shared.find(id);
    return group == shared.end() ? std::vector<std::size_t>{found} : group->second;
}

const std::map<std::string, std::vector<std::size_t>>& MsFileReader::sharedIds(const SpectrumList& list) const {
    std::call_once(sharedIdsOnce_, [&] {
        std::map<std::string, std::vector<std::size_t>> shared;
        const std::size_t n = list.size();
        for (std::size_t i = 0; i < n; ++i) {
            // A copy: finding may rebuild the index the identity lies in.
            const std::string id = list.spectrumIdentity(i).id;
            // The index maps each id to one position: every other spectrum with the id is one more.
            const std::size_t mapped = list.find(id);
            if (mapped == i || mapped >= n) continue;
            std::vector<std::size_t>& positions = shared[id];
            positions.push_back(i);
            positions.push_back(mapped);
        }
        for (auto& entry : shared) {
            std::vector<std::size_t>& positions = entry.second;
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        }
        sharedIds_ = std::move(shared);
    });
    return sharedIds_;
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
