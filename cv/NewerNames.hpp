// The names the newer PSI-MS release (4.1.257) gives MS terms, beside the 2.30 names that
// termRecord gives: for callers that name a term as the newer vocabulary does where the
// term itself is known only to it.
#pragma once
#include <string>

#include "cv/CVID.hpp"

namespace kavro {
namespace cv {

// True when only the supplementary table (the newer release) holds the term.
bool onlyInNewerRelease(CVID cvid);

// The term's name in the newer release: its own for a supplementary term, the newer one
// for a 2.30 term renamed since ("SCIEX instrument model" for MS:1000121), else the 2.30
// name; empty for a term neither table holds.
const std::string& newerName(CVID cvid);

}  // namespace cv
}  // namespace kavro
