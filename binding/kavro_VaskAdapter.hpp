// The adapter object handed to Java: owns one VaskAdapter and forwards to it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"

namespace kavro {
namespace binding {

class kavro_VaskAdapter {
public:
    explicit kavro_VaskAdapter(const std::string& filename);
    ~kavro_VaskAdapter();
    // Copying is deleted because adapter_ is a raw owning pointer: two copies would delete the
    // same VaskAdapter.
    kavro_VaskAdapter(const kavro_VaskAdapter&) = delete;
    kavro_VaskAdapter& operator=(const kavro_VaskAdapter&) = delete;

    // The forwarders are const, yet adapter_ points to a non-const VaskAdapter, so they may call
    // any of its methods. Each passes its arguments and results through unchanged.
    std::size_t scanCount() const { return adapter_->scanCount(); }
    std::size_t index(int scanNumber) const { return adapter_->index(scanNumber); }
    void getScanHeader(std::size_t index, ScanHeaderStruct& header) const { adapter_->getScanHeader(index, header); }
    void getScanPeaks(std::size_t index, std::vector<double>& result) const { adapter_->getScanPeaks(index, result); }
    void getRunHeader(RunHeaderStruct& result) const { adapter_->getRunHeader(result); }
    void getInstrument(InstrumentStruct& result) const { adapter_->getInstrument(result); }

private:
    // Set once by the constructor, where a failed new throws, and deleted by the destructor.
    VaskAdapter* adapter_;  // owned
};

}  // namespace binding
}  // namespace kavro
