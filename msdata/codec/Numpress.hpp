// Decoders of the three MS-Numpress array compressions: linear prediction of fixed-point
// integers (m/z), positive integers (counts) and short logged floats (intensities).
#pragma once
#include <cstddef>
#include <vector>

#include "cv/CVID.hpp"

namespace kavro {
namespace msdata {
namespace numpress {

// Accessions of the compression terms, recognised by number: a vocabulary without rows
// for them still reads them as these CVIDs (prefix MS is 0).
constexpr cv::CVID MS_Numpress_linear = static_cast<cv::CVID>(1002312);       // MS:1002312
constexpr cv::CVID MS_Numpress_pic = static_cast<cv::CVID>(1002313);          // MS:1002313
constexpr cv::CVID MS_Numpress_slof = static_cast<cv::CVID>(1002314);         // MS:1002314
constexpr cv::CVID MS_Numpress_linear_zlib = static_cast<cv::CVID>(1002746);  // MS:1002746
constexpr cv::CVID MS_Numpress_pic_zlib = static_cast<cv::CVID>(1002747);     // MS:1002747
constexpr cv::CVID MS_Numpress_slof_zlib = static_cast<cv::CVID>(1002748);    // MS:1002748

enum Kind { None = 0, Linear, Pic, Slof };

// The compression a term names: its kind, and whether zlib follows it.
struct Term {
    Kind kind = None;
    bool zlib = false;
};
Term termOf(cv::CVID cvid);

// Replaces `result` with the values of `size` bytes at `data` in the given compression
// (not None); stops after `maxValues` values. Throws util::malformed_data_error
// "[BinaryDataEncoder::decode()] Corrupt MS-Numpress data." when the bytes do not form
// a whole array; never reads outside them. On error `result` keeps its content.
void decode(Kind kind, const unsigned char* data, std::size_t size, std::vector<double>& result,
            std::size_t maxValues);

}  // namespace numpress
}  // namespace msdata
}  // namespace kavro
