// Reader of Bruker Data Exchange (BTDX) files, recognised by the root element "root" of
// the file's head.
#pragma once
#include <string>
#include <vector>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_BTDX : public Reader {
public:
    // "Bruker Data Exchange" when the head's root element is "root".
    std::string recognize(const std::string& filename, const std::string& head) const override;
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const override;
    // Fills result without the provenance the other readers add: file content
    // MS_MSn_spectrum and MS_centroid_spectrum; one source file "BTDX1" named after the
    // file's last path component, located at "file:///" + its absolute directory;
    // document and run id = the file's stem; the compounds as a SpectrumList_BTDX; an
    // empty chromatogram list. ReaderFail "[Reader_BTDX::read] multiple runs not
    // supported" when runIndex is not 0; util::file_not_readable_error "[Reader_BTDX::read]
    // Unable to open file " + filename.
    void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
              const util::gzip_index_options& options) const override;
    const char* typeName() const override { return "Bruker Data Exchange"; }
};

}  // namespace msdata
}  // namespace kavro
