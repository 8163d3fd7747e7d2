// The array texts of a plain mzML input copied into the output where the output would
// store the very bytes the input stores (the same data type and compression, no
// MS-Numpress, no level asked for): what re-encoding would only redo. The arrays are still
// read and checked by the reader; only their encoding is spared.
#pragma once
#include <memory>
#include <string>

#include "msdata/model/Spectrum.hpp"
#include "msdata/writer/ArrayEncoder.hpp"

namespace kavro {
namespace convert {

class ArrayPassThrough {
public:
    // Over the file at `path`; null when it is not a plain file (a gzip file's offsets are
    // not the file's).
    static std::unique_ptr<ArrayPassThrough> open(const std::string& path);
    ~ArrayPassThrough();
    ArrayPassThrough(const ArrayPassThrough&) = delete;
    ArrayPassThrough& operator=(const ArrayPassThrough&) = delete;

    // Encodes the arrays of `s` (read from this file, with its arrays) as `options` say,
    // each that qualifies copied from the file's text of the spectrum: the element's
    // binary texts, found in order, must be as many as its arrays, free of blanks, entity
    // references and markup, and the element free of comments and CDATA; otherwise every
    // array is encoded. May be called from several threads at once.
    void encode(const msdata::Spectrum& s, const msdata::EncodingOptions& options, msdata::EncodedArrays& out,
                msdata::EncodeScratch& scratch) const;

private:
    explicit ArrayPassThrough(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace convert
}  // namespace kavro
