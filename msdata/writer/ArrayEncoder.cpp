/*
 * Turns binary data arrays into base64 text, with the data type and compression term to declare.
 * encodingFor picks the options for each array from its type terms. encodeArray then chooses
 * texts, integers or floats, packs them as little-endian bytes in scratch.values and compresses
 * them, through scratch.transformed when a step needs it, into scratch.stored. The scratch buffers
 * are reused from call to call, so each step clears or resizes the one it writes. The packing
 * copies host memory as it is, so only little-endian hosts build.
 */
#include "msdata/writer/ArrayEncoder.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cv/CVTermInfo.hpp"
#include "msdata/codec/Base64Encode.hpp"
#include "msdata/codec/ByteShuffle.hpp"
#include "msdata/codec/DictionaryPayload.hpp"
#include "msdata/codec/NumpressEncode.hpp"
#include "msdata/codec/ZlibDeflate.hpp"
#include "msdata/codec/ZstdCompress.hpp"
#include "msdata/codec/ZstdTerms.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the array encoder assumes a little-endian host"
#endif

namespace kavro {
namespace msdata {

namespace {

using Compression = ArrayEncoding::Compression;

// Whether every value is a float exactly (NaN counts: it stays NaN).
bool fitsFloat(const double* data, std::size_t n) {
    // NaN never equals itself, so the isnan test keeps a NaN from forcing 64 bits. 0.5 survives
    // the round trip; 0.1 becomes 0.100000001490116 and returns false.
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<double>(static_cast<float>(data[i])) != data[i] && !std::isnan(data[i])) return false;
    return true;
}

// The return after the switch covers a value outside the enumerators.
cv::CVID compressionTerm(Compression c) {
    switch (c) {
    case ArrayEncoding::Compression_None: return cv::MS_no_compression;
    case ArrayEncoding::Compression_Zlib: return cv::MS_zlib_compression;
    case ArrayEncoding::Compression_Zstd: return zstd::MS_zstd;
    case ArrayEncoding::Compression_ZstdShuffle: return zstd::MS_zstd_byte_shuffled;
    case ArrayEncoding::Compression_ZstdDictionary: return zstd::MS_zstd_dictionary;
    }
    return cv::MS_no_compression;
}

// Any compression other than none or zlib selects the zstd variant of the numpress term.
// encodeFloats calls this only when numpress is not None.
cv::CVID numpressTerm(numpress::Kind kind, Compression after) {
    const bool zlib = after == ArrayEncoding::Compression_Zlib, none = after == ArrayEncoding::Compression_None;
    switch (kind) {
    case numpress::Linear:
        return none ? numpress::MS_Numpress_linear : zlib ? numpress::MS_Numpress_linear_zlib : zstd::MS_Numpress_linear_zstd;
    case numpress::Pic:
        return none ? numpress::MS_Numpress_pic : zlib ? numpress::MS_Numpress_pic_zlib : zstd::MS_Numpress_pic_zstd;
    case numpress::Slof:
        return none ? numpress::MS_Numpress_slof : zlib ? numpress::MS_Numpress_slof_zlib : zstd::MS_Numpress_slof_zstd;
    case numpress::None: break;
    }
    return cv::CVID_Unknown;
}

// Compresses `size` bytes of values `width` wide into scratch.stored.
void compress(const unsigned char* data, std::size_t size, std::size_t width, const ArrayEncoding& encoding,
              EncodeScratch& scratch) {
    // Emptied first so no bytes from the previous array remain in the reused buffer.
    std::vector<unsigned char>& stored = scratch.stored;
    stored.clear();
    switch (encoding.compression) {
    case ArrayEncoding::Compression_None:
        stored.assign(data, data + size);
        return;
    case ArrayEncoding::Compression_Zlib:
        deflateZlib(data, size, stored, encoding.level < 0 ? kDeflateLevelDefault : encoding.level);
        return;
    case ArrayEncoding::Compression_Zstd:
        compressZstd(data, size, stored, encoding.level < 0 ? kZstdLevelDefault : encoding.level);
        return;
    case ArrayEncoding::Compression_ZstdShuffle:
        // transformed is sized to exactly size bytes. shuffleBytes receives width so it can
        // regroup the bytes of each width-byte value before zstd.
        scratch.transformed.resize(size);
        shuffleBytes(data, size, width, scratch.transformed.data());
        compressZstd(scratch.transformed.data(), size, stored, encoding.level < 0 ? kZstdLevelDefault : encoding.level);
        return;
    case ArrayEncoding::Compression_ZstdDictionary:
        scratch.transformed.clear();
        // size / width is the value count. For texts width is 1, so it is the byte count.
        buildDictionary(data, size / width, width, scratch.transformed);
        compressZstd(scratch.transformed.data(), scratch.transformed.size(), stored,
                     encoding.level < 0 ? kZstdLevelDefault : encoding.level);
        return;
    }
}

// MS-Numpress bytes of the values, then the compression after it, into scratch.stored;
// false when the kind cannot hold the values.
bool compressNumpress(const double* data, std::size_t n, const ArrayEncoding& encoding, EncodeScratch& scratch) {
    // Numpress output goes to transformed. With no compression it is swapped into stored, which
    // was just cleared, so no copy is made.
    std::vector<unsigned char>& bytes = scratch.transformed;
    bytes.clear();
    bool held = false;
    switch (encoding.numpress) {
    case numpress::Linear: held = numpress::encodeLinear(data, n, bytes); break;
    case numpress::Pic: held = numpress::encodePic(data, n, bytes); break;
    case numpress::Slof: held = numpress::encodeSlof(data, n, bytes); break;
    case numpress::None: break;
    }
    // A false return sends encodeFloats on to plain float encoding.
    if (!held) return false;
    std::vector<unsigned char>& stored = scratch.stored;
    stored.clear();
    if (encoding.compression == ArrayEncoding::Compression_None)
        stored.swap(bytes);
    else if (encoding.compression == ArrayEncoding::Compression_Zlib)
        deflateZlib(bytes.data(), bytes.size(), stored, encoding.level < 0 ? kDeflateLevelDefault : encoding.level);
    else
        compressZstd(bytes.data(), bytes.size(), stored, encoding.level < 0 ? kZstdLevelDefault : encoding.level);
    return true;
}

void appendBase64(const std::vector<unsigned char>& bytes, std::string& text) {
    // text is resized to the encoded length and then overwritten from its start, so nothing it
    // held before survives. With no bytes, encode is not called.
    text.resize(base64::encodedSize(bytes.size()));
    if (!bytes.empty()) base64::encode(bytes.data(), bytes.size(), &text[0]);
}

void encodeTexts(const BinaryDataArray& array, const ArrayEncoding& encoding, EncodedArray& out, EncodeScratch& scratch) {
    std::vector<unsigned char>& v = scratch.values;
    v.clear();
    // Each string is followed by a NUL byte: {"ab","c"} packs 61 62 00 63 00. The length is 2, the
    // string count, not the byte count.
    for (const std::string& s : array.strings) {
        v.insert(v.end(), s.begin(), s.end());
        v.push_back(0);
    }
    out.dataType = cv::MS_null_terminated_ASCII_string;
    out.length = array.strings.size();
    compress(v.data(), v.size(), 1, encoding, scratch);
}

void encodeIntegers(const BinaryDataArray& array, bool wide, const ArrayEncoding& encoding, EncodedArray& out,
                    EncodeScratch& scratch) {
    // The integers are used when there are any, or when data is empty too, giving n = 0. Otherwise
    // doubles are rounded half away from zero: 2.5 gives 3 and -2.5 gives -3.
    const bool exact = !array.integers.empty() || array.data.empty();
    const std::size_t n = exact ? array.integers.size() : array.data.size();
    auto valueAt = [&](std::size_t i) -> std::int64_t {
        return exact ? array.integers[i] : static_cast<std::int64_t>(std::llround(array.data[i]));
    };
    // A declared 64-bit type skips the scan. Otherwise the scan stops at the first value outside
    // int32: 3000000000 exceeds 2147483647 and selects 8-byte values.
    if (!wide)
        for (std::size_t i = 0; i < n && !wide; ++i) {
            const std::int64_t x = valueAt(i);
            wide = x < INT32_MIN || x > INT32_MAX;
        }
    const std::size_t width = wide ? 8 : 4;
    std::vector<unsigned char>& v = scratch.values;
    v.resize(n * width);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t x = valueAt(i);
        if (wide) {
            std::memcpy(v.data() + 8 * i, &x, 8);
        } else {
            // Reached only when the scan found every value within int32, so the cast keeps each
            // value.
            const std::int32_t y = static_cast<std::int32_t>(x);
            std::memcpy(v.data() + 4 * i, &y, 4);
        }
    }
    out.dataType = wide ? cv::MS_64_bit_integer : cv::MS_32_bit_integer;
    out.length = n;
    compress(v.data(), v.size(), width, encoding, scratch);
}

void encodeFloats(const double* data, std::size_t n, cv::CVID declared, const ArrayEncoding& encoding,
                  EncodedArray& out, EncodeScratch& scratch) {
    out.length = n;
    // Numpress is tried first and always declares 64-bit float. When the kind cannot hold the
    // values, out.compression keeps the plain term the caller set and the plain path follows.
    if (encoding.numpress != numpress::None && compressNumpress(data, n, encoding, scratch)) {
        out.dataType = cv::MS_64_bit_float;
        out.compression = numpressTerm(encoding.numpress, encoding.compression);
        return;
    }
    // floatBits 32 forces 32 bits even when precision is lost. 64, or a declared 64-bit type,
    // forces 64. Otherwise 32 bits are used only when every value round-trips.
    bool narrow;
    if (encoding.floatBits == 32)
        narrow = true;
    else if (encoding.floatBits == 64 || declared == cv::MS_64_bit_float)
        narrow = false;
    else
        narrow = fitsFloat(data, n);
    out.dataType = narrow ? cv::MS_32_bit_float : cv::MS_64_bit_float;
    if (narrow) {
        std::vector<unsigned char>& v = scratch.values;
        v.resize(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            const float f = static_cast<float>(data[i]);
            std::memcpy(v.data() + 4 * i, &f, 4);
        }
        compress(v.data(), v.size(), 4, encoding, scratch);
    } else {
        // The doubles are passed as their own bytes, which are little-endian here.
        compress(reinterpret_cast<const unsigned char*>(data), n * 8, 8, encoding, scratch);
    }
}

}  // namespace

// Numpress and zstd terms are recognised by their own term tables. Any other term counts when it
// falls under the binary data type or binary data compression type.
bool isStorageTerm(cv::CVID cvid) {
    if (cvid == cv::CVID_Unknown) return false;
    if (numpress::termOf(cvid).kind != numpress::None || zstd::termOf(cvid).zstd) return true;
    return cv::isDescendantOf(cvid, cv::MS_binary_data_type) ||
           cv::isDescendantOf(cvid, cv::MS_binary_data_compression_type);
}

void encodeArray(const BinaryDataArray& array, const ArrayEncoding& encoding, EncodedArray& out, EncodeScratch& scratch) {
    // Texts are chosen when declared, or whenever strings is non-empty, even if a numeric type is
    // declared.
    const cv::CVID declared = array.cvParamChild(cv::MS_binary_data_type).cvid;
    out.compression = compressionTerm(encoding.compression);
    if (declared == cv::MS_null_terminated_ASCII_string || !array.strings.empty())
        encodeTexts(array, encoding, out, scratch);
    else if (declared == cv::MS_32_bit_integer || declared == cv::MS_64_bit_integer)
        encodeIntegers(array, declared == cv::MS_64_bit_integer, encoding, out, scratch);
    else
        encodeFloats(array.data.data(), array.data.size(), declared, encoding, out, scratch);
    // An empty array is an empty text whatever the compression: some readers refuse a
    // compressed stream of nothing.
    if (out.length == 0) scratch.stored.clear();
    appendBase64(scratch.stored, out.text);
}

void encodeValues(const double* values, std::size_t n, cv::CVID declared, const ArrayEncoding& encoding,
                  EncodedArray& out, EncodeScratch& scratch) {
    // Unlike encodeArray there is no type choice: the values are always encoded as floats.
    out.compression = compressionTerm(encoding.compression);
    encodeFloats(values, n, declared, encoding, out, scratch);
    if (out.length == 0) scratch.stored.clear();
    appendBase64(scratch.stored, out.text);
}

const ArrayEncoding& encodingFor(const BinaryDataArray& array, const EncodingOptions& options) {
    // Parameters are scanned in order, so an array carrying both intensity and m/z terms uses
    // whichever comes first.
    for (const data::CVParam& p : array.cvParams) {
        if (p.cvid == cv::MS_m_z_array) return options.mz;
        if (p.cvid == cv::MS_intensity_array) return options.intensity;
        if (p.cvid == cv::MS_time_array) return options.time;
    }
    if (array.hasCVParam(cv::MS_m_z_array)) return options.mz;
    if (array.hasCVParam(cv::MS_intensity_array)) return options.intensity;
    if (array.hasCVParam(cv::MS_time_array)) return options.time;
    return options.other;
}

void encodeArrays(const std::vector<BinaryDataArrayPtr>& arrays, const EncodingOptions& options, EncodedArrays& out,
                  EncodeScratch& scratch) {
    // Null pointers are skipped and out is cut to k, so with {a, null, b} out has 2 entries and
    // its indices no longer line up with arrays.
    out.resize(arrays.size());
    std::size_t k = 0;
    for (const BinaryDataArrayPtr& a : arrays) {
        if (!a) continue;
        encodeArray(*a, encodingFor(*a, options), out[k++], scratch);
    }
    out.resize(k);
}

}  // namespace msdata
}  // namespace kavro
