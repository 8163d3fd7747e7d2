// Reader of mzXML files, recognised by the root element of the file's head.
#pragma once
#include <string>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_mzXML : public Reader {
public:
    // When the head's root element is "mzXML" or "msRun".
    bool accepts(const FileHead& file) const override;
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "mzXML"; }
};

}  // namespace msdata
}  // namespace kavro
