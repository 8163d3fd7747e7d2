// In-memory chromatogram list, filled directly by its owner.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "msdata/model/ChromatogramList.hpp"

namespace kavro {
namespace msdata {

class ChromatogramListSimple : public ChromatogramList {
public:
    std::vector<ChromatogramPtr> chromatograms;
    DataProcessingPtr dp;

    std::size_t size() const override { return chromatograms.size(); }
    // Identity part of chromatogram(index); throws as chromatogram() does.
    const ChromatogramIdentity& chromatogramIdentity(std::size_t index) const override;
    // The stored pointer itself; getBinaryData is ignored. Throws std::out_of_range for
    // index >= size(), std::logic_error for a null entry.
    ChromatogramPtr chromatogram(std::size_t index, bool getBinaryData = false) const override;
    DataProcessingPtr dataProcessingPtr() const override { return dp; }
    // Resolves every stored chromatogram (null entries are skipped).
    void resolveReferences(const MSData& msd) override;
    // True when there are no chromatograms and no list-wide data processing.
    virtual bool empty() const { return chromatograms.empty() && !dp; }
};
typedef std::shared_ptr<ChromatogramListSimple> ChromatogramListSimplePtr;

}  // namespace msdata
}  // namespace kavro
