// Whole-file opening as the Java side does it: the rest of the input, gzip-wrapped when
// bit 2 of the first byte is set, is written to a file named input.mzML, input.mzXML,
// input.mgf or input.xml (BTDX; low two bits) and read through MSDataFile and the
// adapter: every scan header, every peak vector, the run header, the instrument record,
// scan-number lookups, and every chromatogram with its arrays. Each step may fail, but
// only with a std::exception that carries a message.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "msdata/MSDataFile.hpp"

using namespace kavro::binding;
using namespace kavro::msdata;

namespace {

template <typename F>
void attempt(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        kavro::fuzz::expectMessage(e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"input.mzML", "input.mzXML", "input.mgf", "input.xml"};
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 4) bytes = kavro::fuzz::gzipWrap(bytes, 1);
    const std::string path = kavro::fuzz::writeScratch(kNames[data[0] & 3], bytes);

    attempt([&] {
        auto msd = std::make_shared<MSDataFile>(path);
        if (const ChromatogramListPtr& chromatograms = msd->run.chromatogramListPtr)
            for (std::size_t i = 0; i < chromatograms->size(); ++i)
                attempt([&] { chromatograms->chromatogram(i, true); });
        const VaskAdapter adapter(msd);
        const std::size_t count = msd->run.spectrumListPtr->size();
        ScanHeaderStruct header{};
        std::vector<double> peaks;
        for (std::size_t i = 0; i < count; ++i) {
            attempt([&] {
                adapter.getScanHeader(i, header);
                adapter.index(header.acquisitionNum);
            });
            attempt([&] { adapter.getScanPeaks(i, peaks); });
        }
        attempt([&] { adapter.index(0); });
        RunHeaderStruct run{};
        attempt([&] { adapter.getRunHeader(run); });
        auto instrument = std::make_unique<InstrumentStruct>();
        attempt([&] { adapter.getInstrument(*instrument); });
    });
    return 0;
}
