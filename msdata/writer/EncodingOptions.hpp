// How the writer stores each array: the compression, an MS-Numpress compression before
// it, and the width of floating-point values.
#pragma once
#include <string>

#include "msdata/codec/Numpress.hpp"

namespace kavro {
namespace msdata {

struct ArrayEncoding {
    enum Compression {
        Compression_None = 0,
        Compression_Zlib = 1,
        Compression_Zstd = 2,
        Compression_ZstdShuffle = 3,     // bytes shuffled by value width, then zstd
        Compression_ZstdDictionary = 4   // distinct values and indices, shuffled, then zstd
    };
    Compression compression = Compression_Zlib;
    // An MS-Numpress compression of the values first (lossy, within the bound each one
    // states); the compression after it may then be only none, zlib or zstd (the zstd
    // variants count as zstd). Arrays the MS-Numpress kind cannot hold (negative or
    // non-finite values, integers, texts) are stored losslessly instead.
    numpress::Kind numpress = numpress::None;
    // Floating-point values in 32 or 64 bits; 0 keeps what the array holds exactly: the
    // width its data type term names, widened to 64 bits for values a float cannot hold,
    // and for an array without the term 32 bits when every value fits, else 64.
    int floatBits = 0;
    // Effort of the compression: deflate 0 to 3 (msdata/codec/ZlibDeflate.hpp; 0 a fixed
    // code, the fastest), zstd 1 to 19; -1 for the default (deflate 0, zstd 3), which also
    // lets a conversion copy arrays its input stores as asked.
    int level = -1;
};

// One encoding per kind of array.
struct EncodingOptions {
    ArrayEncoding mz;         // m/z arrays
    ArrayEncoding intensity;  // intensity arrays
    ArrayEncoding time;       // time arrays (chromatograms)
    ArrayEncoding other;      // every other array: ion mobility, charge, texts, ...

    // The same encoding for every kind.
    static EncodingOptions all(const ArrayEncoding& encoding) { return EncodingOptions{encoding, encoding, encoding, encoding}; }

    // A named set: "none", "zlib" (the default), "zstd", "zstd-shuffle", "zstd-dict", or
    // "numpress" (m/z and time linear prediction, intensities short logged floats, each
    // followed by zlib; other arrays zlib) and "numpress-zstd" (the same with zstd).
    // Throws std::invalid_argument naming the choices for any other name.
    static EncodingOptions named(const std::string& name);
};

}  // namespace msdata
}  // namespace kavro
