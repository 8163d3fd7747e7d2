// Reader of imzML runs: an mzML document (NAME.imzML) whose arrays live in the binary
// file beside it (NAME.ibd), one spectrum per pixel, in continuous mode (every pixel
// shares one m/z array) or processed mode (arrays per pixel).
//
// The document is read as mzML; its spectrum list then takes its arrays from the .ibd
// (SpectrumList_imzML). The .ibd must exist: else util::file_not_readable_error naming
// it. Its first 16 bytes must equal the UUID the document states (IMS:1000080); when
// they differ, or the document's UUID is no UUID, no array is served from it (each read
// of arrays is util::malformed_data_error naming the spectrum's pixel), while the
// document's part stays readable. A document that states no UUID is read without the check.
#pragma once
#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_imzML : public Reader {
public:
    // A name ending in ".imzML" (any case) whose content is a plain (not gzip) mzML document.
    bool accepts(const FileHead& file) const override;
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "imzML"; }
};

}  // namespace msdata
}  // namespace kavro
