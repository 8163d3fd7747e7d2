// The check of a file through its reader, spectrum by spectrum, for the formats whose
// text the file check does not parse itself (MGF, BTDX): a spectrum that does not read
// is reported and the next one is read; the values readers convert when they serve a
// spectrum are converted as they convert them.
#pragma once
#include <string>

#include "summary/check/CheckLog.hpp"

namespace kavro {
namespace summary {

// Opens path with the default readers and reads every spectrum and chromatogram with its
// arrays. Sets the report's format from the reader. Polls options.progress
// before each spectrum (Cancelled passes).
void checkThroughReader(const std::string& path, const CheckOptions& options, CheckLog& log);

}  // namespace summary
}  // namespace kavro
