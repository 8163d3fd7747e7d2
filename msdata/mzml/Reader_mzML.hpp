// Reader of mzML files, plain or wrapped in indexedmzML, recognised by the root element
// of the file's head.
#pragma once
#include <string>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_mzML : public Reader {
public:
    // When the head's root element is "indexedmzML" or "mzML".
    bool accepts(const FileHead& file) const override;
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "mzML"; }
};

}  // namespace msdata
}  // namespace kavro
