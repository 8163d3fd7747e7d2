/*
 * Turns a compression name into an encoding for each kind of array. Most names set one compression
 * for all four kinds; the numpress names also add MS-Numpress to m/z, time and intensity arrays.
 */
#include "msdata/writer/EncodingOptions.hpp"

#include <stdexcept>

namespace kavro {
namespace msdata {

EncodingOptions EncodingOptions::named(const std::string& name) {
    ArrayEncoding e;
    if (name == "none") e.compression = ArrayEncoding::Compression_None;
    else if (name == "zlib") e.compression = ArrayEncoding::Compression_Zlib;
    else if (name == "zstd") e.compression = ArrayEncoding::Compression_Zstd;
    else if (name == "zstd-shuffle") e.compression = ArrayEncoding::Compression_ZstdShuffle;
    else if (name == "zstd-dict") e.compression = ArrayEncoding::Compression_ZstdDictionary;
    else if (name == "numpress" || name == "numpress-zstd") {
        // Plain "numpress" pairs with zlib and "numpress-zstd" with zstd; other arrays keep that
        // compression without MS-Numpress.
        e.compression = name == "numpress" ? ArrayEncoding::Compression_Zlib : ArrayEncoding::Compression_Zstd;
        // Every kind gets e first, then only three kinds are overridden.
        EncodingOptions o = all(e);
        o.mz.numpress = numpress::Linear;
        o.time.numpress = numpress::Linear;
        o.intensity.numpress = numpress::Slof;
        return o;
    } else
        throw std::invalid_argument("Unknown compression \"" + name +
                                    "\": use none, zlib, zstd, zstd-shuffle, zstd-dict, numpress or numpress-zstd");
    return all(e);
}

}  // namespace msdata
}  // namespace kavro
