// Random-access list of the chromatograms of a run.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "msdata/model/Chromatogram.hpp"
#include "msdata/model/Description.hpp"

namespace kavro {
namespace msdata {

class MSData;

class ChromatogramList {
public:
    virtual std::size_t size() const = 0;
    // Identity of the entry at index; valid only for index < size().
    virtual const ChromatogramIdentity& chromatogramIdentity(std::size_t index) const = 0;
    // First position whose id equals id byte for byte; size() when none.
    virtual std::size_t find(const std::string& id) const;
    virtual ChromatogramPtr chromatogram(std::size_t index, bool getBinaryData = false) const = 0;
    // Data processing that applies to the whole list; null by default.
    virtual DataProcessingPtr dataProcessingPtr() const;
    // Resolves the references of the chromatograms the list holds built (an in-memory
    // list) against msd, as References::resolve does for one chromatogram. A list that
    // builds each chromatogram on request resolves it then: nothing to do here (the default).
    virtual void resolveReferences(const MSData& /*msd*/) {}
    virtual ~ChromatogramList() = default;
};
typedef std::shared_ptr<ChromatogramList> ChromatogramListPtr;

// Common base of the readers' lists: holds the list-wide data processing.
class ChromatogramListBase : public ChromatogramList {
public:
    DataProcessingPtr dataProcessingPtr() const override { return dp; }
    virtual void setDataProcessingPtr(DataProcessingPtr dp_) { dp = dp_; }

protected:
    DataProcessingPtr dp;
};
typedef std::shared_ptr<ChromatogramListBase> ChromatogramListBasePtr;

}  // namespace msdata
}  // namespace kavro
