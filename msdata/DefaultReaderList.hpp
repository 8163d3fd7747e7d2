// The library's format readers in the order they are asked: imzML, mzML, mzXML, MGF, BTDX.
#pragma once
#include <memory>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class DefaultReaderList : public ReaderList {
public:
    DefaultReaderList();
};

// One DefaultReaderList shared by the whole process, built on first use (thread-safe)
// and kept until the program ends.
const std::shared_ptr<const DefaultReaderList>& defaultReaderList();

}  // namespace msdata
}  // namespace kavro
