// Reader of Bruker Data Exchange (BTDX) files, recognised by the root element "root" of
// the file's head.
#pragma once
#include <string>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_BTDX : public Reader {
public:
    // When the head's root element is "root".
    bool accepts(const FileHead& file) const override;
    // Fills result without the provenance the other readers add: file content
    // MS_MSn_spectrum and MS_centroid_spectrum; one source file "BTDX1" named after the
    // file's last path component, located at "file:///" + its absolute directory;
    // document and run id = the file's stem; the compounds as a SpectrumList_BTDX; an
    // empty chromatogram list.
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "Bruker Data Exchange"; }
};

}  // namespace msdata
}  // namespace kavro
