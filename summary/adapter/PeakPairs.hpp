// The peaks of one scan of the scan-reader records: one flat vector m/z, intensity, m/z,
// ... of the spectrum's declared length.
#pragma once
#include <cstddef>
#include <vector>

#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace summary {

// Replaces result by the 2 * defaultArrayLength values of the spectrum at index of list;
// zeros where it has no m/z and intensity arrays. Arrays whose sizes differ from that
// length throw the size error, leaving the zeros. A declared length above 2^24 without
// both arrays throws instead of allocating zeros that nothing in the file backs.
void peakPairs(const msdata::SpectrumList& list, std::size_t index, std::vector<double>& result);

}  // namespace summary
}  // namespace kavro
