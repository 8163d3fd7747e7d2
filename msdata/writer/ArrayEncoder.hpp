// One binary data array made ready to write: its values as the chosen encoding stores
// them, in base64, with the data type and compression terms that tell a reader how.
// Encoding needs nothing but the array, so it may run on any thread.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "cv/CVID.hpp"
#include "msdata/model/Chromatogram.hpp"
#include "msdata/model/Spectrum.hpp"
#include "msdata/writer/EncodingOptions.hpp"

namespace kavro {
namespace msdata {

struct EncodedArray {
    cv::CVID dataType = cv::CVID_Unknown;     // binary data type term
    cv::CVID compression = cv::CVID_Unknown;  // binary data compression term
    std::size_t length = 0;                   // values; texts of a string array
    std::string text;                         // the base64 text of the stored bytes
};

// Every array of one spectrum or chromatogram, in the element's order.
typedef std::vector<EncodedArray> EncodedArrays;

// Buffers one thread reuses from array to array.
struct EncodeScratch {
    std::vector<unsigned char> values;       // the values' bytes, little-endian
    std::vector<unsigned char> transformed;  // shuffled or dictionary bytes
    std::vector<unsigned char> stored;       // the compressed (or MS-Numpress) bytes
};

// Encodes `array` as `encoding` says. An array is of texts when its data type term
// names null-terminated strings or it holds texts (each stored with its NUL), of integers
// when the term names 32- or 64-bit integers (taken from `integers` when it holds any,
// else from `data`; 32-bit ones widened to 64 bits when one does not fit), else of
// floating-point values (`data`). An array without values gets an empty text. Throws std::bad_alloc, and std::runtime_error should a
// compression library refuse.
void encodeArray(const BinaryDataArray& array, const ArrayEncoding& encoding, EncodedArray& out, EncodeScratch& scratch);

// Encodes `n` floating-point values held elsewhere (a caller's buffer, not copied) as
// encodeArray encodes an array of them whose data type term is `declared`
// (CVID_Unknown when none).
void encodeValues(const double* values, std::size_t n, cv::CVID declared, const ArrayEncoding& encoding,
                  EncodedArray& out, EncodeScratch& scratch);

// The encoding of `options` for the array's kind (m/z, intensity, time, other).
const ArrayEncoding& encodingFor(const BinaryDataArray& array, const EncodingOptions& options);

// Encodes every array of the element (null entries skipped) into `out`.
void encodeArrays(const std::vector<BinaryDataArrayPtr>& arrays, const EncodingOptions& options, EncodedArrays& out,
                  EncodeScratch& scratch);

// Whether a term of an array's parameters says how its values are stored (a data type or
// compression term, MS-Numpress and zstd ones included): the writer states its own.
bool isStorageTerm(cv::CVID cvid);

}  // namespace msdata
}  // namespace kavro
