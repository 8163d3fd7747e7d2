// In-memory spectrum list, filled directly by its owner.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace msdata {

class SpectrumListSimple : public SpectrumList {
public:
    std::vector<SpectrumPtr> spectra;
    DataProcessingPtr dp;

    std::size_t size() const override { return spectra.size(); }
    bool empty() const override { return spectra.empty() && !dp; }
    // Identity part of spectrum(index); throws as spectrum() does.
    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override;
    // The stored pointer itself (shared with the list); getBinaryData is ignored. Throws
    // std::out_of_range for index >= size(), std::logic_error for a null entry.
    SpectrumPtr spectrum(std::size_t index, bool getBinaryData = false) const override;
    // The value of the term on the stored spectrum itself; throws as spectrum() does.
    std::string indexedValue(std::size_t index, cv::CVID cvid) const override;
    DataProcessingPtr dataProcessingPtr() const override { return dp; }
    // Resolves every stored spectrum (null entries are skipped).
    void resolveReferences(const MSData& msd) override;
};
typedef std::shared_ptr<SpectrumListSimple> SpectrumListSimplePtr;

}  // namespace msdata
}  // namespace kavro
