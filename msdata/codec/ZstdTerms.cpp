/*
 * Maps each zstd-family compression term to the decoding it asks for: whether zstd applies, which
 * transform, and which MS-Numpress kind.
 */
#include "msdata/codec/ZstdTerms.hpp"

namespace kavro {
namespace msdata {
namespace zstd {

Term termOf(cv::CVID cvid) {
    switch (static_cast<long long>(cvid)) {
    case MS_zstd: return {true, BinaryDataEncoder::Transform_None, numpress::None};
    case MS_zstd_byte_shuffled: return {true, BinaryDataEncoder::Transform_ByteShuffle, numpress::None};
    case MS_zstd_dictionary: return {true, BinaryDataEncoder::Transform_Dictionary, numpress::None};
    case MS_Numpress_linear_zstd: return {true, BinaryDataEncoder::Transform_None, numpress::Linear};
    case MS_Numpress_pic_zstd: return {true, BinaryDataEncoder::Transform_None, numpress::Pic};
    case MS_Numpress_slof_zstd: return {true, BinaryDataEncoder::Transform_None, numpress::Slof};
    // Any other term gives a default Term whose zstd is false, so callers can tell non-zstd terms
    // apart.
    default: return {};
    }
}

}  // namespace zstd
}  // namespace msdata
}  // namespace kavro
