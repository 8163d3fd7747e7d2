// Reader of MGF (Mascot Generic Format) files, recognised by the extension ".mgf" in any
// letter case (or ".mgf.gz" for gzip content); the content is not looked at.
#pragma once
#include <string>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_MGF : public Reader {
public:
    bool accepts(const FileHead& file) const override;
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "Mascot Generic"; }
};

}  // namespace msdata
}  // namespace kavro
