#include "util/stream_capabilities.hpp"

namespace kavro {
namespace util {

namespace {

// The iword index of the capabilities, taken once for the whole program.
int capabilitiesIndex() {
    static const int index = std::ios_base::xalloc();
    return index;
}

}  // namespace

void announceCapabilities(std::ios_base& stream, long capabilities) {
    stream.iword(capabilitiesIndex()) |= capabilities;
}

bool hasCapability(std::ios_base& stream, StreamCapability capability) {
    return (stream.iword(capabilitiesIndex()) & capability) != 0;
}

}  // namespace util
}  // namespace kavro
