// The source file entry a written document gives the file it was read from.
#pragma once
#include <string>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace convert {

// Gives `header` (the document read from `input`) an entry for the input with its file
// format (the one its reader read), its native id format ("no nativeID format" when the document has none) and its SHA-1 (`digest`
// when given: the digest, or a placeholder of its length, else taken here): a copy of the
// entry its reader made (so that the reader's own document is left as it was), else a
// new one. Throws util::file_not_readable_error when the input cannot be hashed.
void describeInput(const std::string& input, msdata::MSData& header, const std::string& digest = std::string());

}  // namespace convert
}  // namespace kavro
