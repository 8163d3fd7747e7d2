// Reader of mzML files, plain or wrapped in indexedmzML, recognised by the root element
// of the file's head.
#pragma once
#include <string>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_mzML : public Reader {
public:
    // imaging: the header is read as an imzML document's (Serializer_mzML::Config).
    explicit Reader_mzML(bool imaging = false) : imaging_(imaging) {}
    // When the head's root element is "indexedmzML" or "mzML".
    bool accepts(const FileHead& file) const override;
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "mzML"; }

private:
    bool imaging_;
};

}  // namespace msdata
}  // namespace kavro
