// The zstd-family compression terms of binary data arrays and what each one asks of the
// decoder.
#pragma once
#include "cv/CVID.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"

namespace kavro {
namespace msdata {
namespace zstd {

// Accessions of the terms, recognised by number: a vocabulary without rows for them
// still reads them as these CVIDs (prefix MS is 0). Writers name them differently, so
// only the accession counts.
constexpr cv::CVID MS_zstd = static_cast<cv::CVID>(1003780);               // MS:1003780
constexpr cv::CVID MS_zstd_byte_shuffled = static_cast<cv::CVID>(1003781); // MS:1003781
constexpr cv::CVID MS_zstd_dictionary = static_cast<cv::CVID>(1003782);    // MS:1003782
constexpr cv::CVID MS_Numpress_linear_zstd = static_cast<cv::CVID>(1003783); // MS:1003783
constexpr cv::CVID MS_Numpress_pic_zstd = static_cast<cv::CVID>(1003784);    // MS:1003784
constexpr cv::CVID MS_Numpress_slof_zstd = static_cast<cv::CVID>(1003785);   // MS:1003785

// What a term asks for: zstd at all, then a transform or an MS-Numpress compression.
struct Term {
    bool zstd = false;
    BinaryDataEncoder::Transform transform = BinaryDataEncoder::Transform_None;
    numpress::Kind numpress = numpress::None;
};
Term termOf(cv::CVID cvid);

}  // namespace zstd
}  // namespace msdata
}  // namespace kavro
