/*
 * Builds the library's version texts once each, on first call, from three numeric constants and
 * the suite version stamp linked in at build time.
 */
#include "msdata/reader/Version.hpp"

#include "common/ZeltVersion.h"

namespace kavro {
namespace msdata {

namespace {
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 1607;
}  // namespace

const std::string& libraryVersion() {
    // A function-local static is initialised once, thread-safely, so every caller shares the same
    // string and its reference stays valid.
    static const std::string version = std::to_string(kVersionMajor) + "." +
                                       std::to_string(kVersionMinor) + "." +
                                       std::to_string(kVersionRevision);
    return version;
}

std::string softwareVersion() {
    // The suite stamp goes in parentheses after the library number.
    static const std::string version = libraryVersion() + " (" + szZeltVersionInfo + ")";
    return version;
}

}  // namespace msdata
}  // namespace kavro
