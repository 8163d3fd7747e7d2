/*
 * Turns the external-data terms of a binaryDataArray into an ExternalArray description, then loads
 * the described bytes from the .ibd into the array's values. externalArrayOf runs first, checking
 * the terms, data type and compression and, for uncompressed arrays, that the sizes agree.
 * readExternalArray then checks the span against the open file, reads it, inflates zlib data
 * within a bound, and widens each value into array.data. Every refusal goes through fail, which
 * prefixes the reader's name and the caller's `where` and carries `position`.
 */
#include "msdata/imzml/ExternalArray.hpp"

#include <cstring>
#include <vector>

#include <boost/iostreams/filter/zlib.hpp>

#include "cv/CVTermInfo.hpp"
#include "msdata/codec/ZlibInflate.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace imzml {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what, std::int64_t position) {
    throw util::malformed_data_error("[SpectrumList_imzML] " + where + ": " + what, position);
}

// The whole number a term states; fails when it is absent or anything else.
std::uint64_t countOf(const BinaryDataArray& array, cv::CVID term, const std::string& where, std::int64_t position) {
    const data::CVParam p = array.cvParam(term);
    const std::string& accession = cv::termRecord(term).accession;
    if (p.empty()) fail(where, "an external array without " + accession + " (" + cv::termRecord(term).name + ")", position);
    const std::string& v = p.value;
    std::uint64_t n = 0;
    // The value must be plain decimal digits, with no sign, spaces or empty text. The overflow
    // test runs before each step, so "18446744073709551616" (one past UINT64_MAX) is refused
    // rather than wrapping.
    bool ok = !v.empty();
    for (char c : v) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (c < '0' || c > '9' || n > (UINT64_MAX - digit) / 10) {
            ok = false;
            break;
        }
        n = n * 10 + digit;
    }
    if (!ok) fail(where, accession + " (" + cv::termRecord(term).name + ") \"" + v + "\" is no whole number", position);
    return n;
}

std::string arrayName(const BinaryDataArray& array) {
    // Messages name the array by the term it states under MS_binary_data_array, or "array" when it
    // states none.
    const cv::CVID kind = array.cvParamChild(cv::MS_binary_data_array).cvid;
    return kind == cv::CVID_Unknown ? std::string("array") : cv::termRecord(kind).name;
}

}  // namespace

std::string describeSpectrum(const Spectrum& spectrum) {
    std::string out = "spectrum " + std::to_string(spectrum.index);
    // Only the first scan's position terms are shown; a spectrum without scans is named by its
    // index alone.
    if (spectrum.scanList.scans.empty()) return out;
    const Scan& scan = spectrum.scanList.scans.front();
    const char* names[] = {"x", "y", "z"};
    const cv::CVID terms[] = {cv::IMS_position_x, cv::IMS_position_y, cv::IMS_position_z};
    std::string pixel;
    for (int i = 0; i < 3; ++i) {
        const data::CVParam p = scan.cvParam(terms[i]);
        if (p.empty()) continue;
        pixel += (pixel.empty() ? "" : ", ") + std::string(names[i]) + "=" + p.value;
    }
    return pixel.empty() ? out : out + " (pixel " + pixel + ")";
}

std::optional<ExternalArray> externalArrayOf(const BinaryDataArray& array, const std::string& where,
                                             std::int64_t position) {
    const data::CVParam flag = array.cvParam(cv::IMS_external_data);
    // Any value other than exactly "true" counts as not external, and no other term is checked.
    if (flag.empty() || flag.value != "true") return std::nullopt;
    ExternalArray e;
    const std::string name = arrayName(array);
    const std::string whereArray = where + ", " + name;
    e.offset = countOf(array, cv::IMS_external_offset, whereArray, position);
    e.length = countOf(array, cv::IMS_external_array_length, whereArray, position);
    e.encodedLength = countOf(array, cv::IMS_external_encoded_length, whereArray, position);
    const cv::CVID type = array.cvParamChild(cv::MS_binary_data_type).cvid;
    if (type == cv::MS_32_bit_float) e.width = 4;
    else if (type == cv::MS_64_bit_float) e.width = 8;
    else if (type == cv::MS_32_bit_integer) e.width = 4, e.integer = true;
    else if (type == cv::MS_64_bit_integer) e.width = 8, e.integer = true;
    else fail(whereArray, "an external array of data type \"" + cv::termRecord(type).name + "\", which no .ibd holds", position);
    // An array stating no compression term is read as uncompressed, as is one stating
    // MS_no_compression.
    const cv::CVID compression = array.cvParamChild(cv::MS_binary_data_compression_type).cvid;
    if (compression == cv::MS_zlib_compression) e.zlib = true;
    else if (compression != cv::MS_no_compression && compression != cv::CVID_Unknown)
        fail(whereArray, "an external array compressed by \"" + cv::termRecord(compression).name +
                             "\", which is not read from a .ibd", position);
    // Comparing length with encodedLength / width first keeps length * width from overflowing; for
    // width 8 and encodedLength 80, only length 10 passes.
    if (!e.zlib && (e.length > e.encodedLength / e.width || e.length * e.width != e.encodedLength))
        fail(whereArray, "external array length " + std::to_string(e.length) + " of " + std::to_string(e.width) +
                             "-byte values differs from its encoded length " + std::to_string(e.encodedLength) +
                             " bytes",
             position);
    return e;
}

void readExternalArray(const IbdFile& ibd, const ExternalArray& e, BinaryDataArray& array, const std::string& where,
                       std::int64_t position) {
    const std::string whereArray = where + ", " + arrayName(array);
    const std::string span = "offset " + std::to_string(e.offset) + ", " + std::to_string(e.encodedLength) + " bytes";
    // An empty array may sit at any offset, even inside the UUID.
    if (e.offset < 16 && e.encodedLength > 0)
        fail(whereArray, "the external array (" + span + ") overlaps the 16-byte UUID of " + ibd.name(), position);
    // Subtracting from the size, instead of adding offset and length, keeps the test free of
    // overflow for any values.
    if (e.offset > ibd.size() || e.encodedLength > ibd.size() - e.offset)
        fail(whereArray, "the external array (" + span + ") lies beyond the end of " + ibd.name() + " (" +
                             std::to_string(ibd.size()) + " bytes)",
             position);
    // No zlib stream inflates more than 1032-fold: a larger declared length is a fault,
    // found before anything is allocated for it.
    if (e.zlib && e.length > (e.encodedLength * 1032 + 1024) / e.width)
        fail(whereArray, "the external array (" + span + ") cannot inflate to its declared " +
                             std::to_string(e.length) + " values",
             position);
    // The buffer is at most the file's size, as the bounds test above ensures.
    std::vector<unsigned char> stored(static_cast<std::size_t>(e.encodedLength));
    if (!ibd.read(e.offset, stored.size(), stored.data()))
        fail(whereArray, "the external array (" + span + ") could not be read: " + ibd.name() + " is cut short",
             position);
    // For an uncompressed array from externalArrayOf this equals encodedLength, so raw holds
    // exactly n values.
    const std::size_t bytes = static_cast<std::size_t>(e.length) * e.width;
    std::vector<unsigned char> inflated;
    const unsigned char* raw = stored.data();
    if (e.zlib) {
        // At most one byte past the declared values, enough to tell a longer array.
        try {
            inflateZlib(stored.data(), stored.size(), inflated, bytes + 1);
        } catch (const boost::iostreams::zlib_error&) {
            fail(whereArray, "the external array (" + span + ") does not inflate", position);
        }
        // For 10 doubles the limit is 81 bytes, so an inflated size of 81 shows a longer array and
        // is reported as more than 80.
        if (inflated.size() != bytes)
            fail(whereArray, "the external array (" + span + ") inflates to " +
                                 (inflated.size() > bytes ? "more than " + std::to_string(bytes)
                                                          : std::to_string(inflated.size())) +
                                 " bytes, not the " + std::to_string(bytes) + " of its " + std::to_string(e.length) +
                                 " values",
                 position);
        raw = inflated.data();
    }
    const std::size_t n = static_cast<std::size_t>(e.length);
    array.data.resize(n);
    double* out = array.data.data();
    // The .ibd is little-endian, as is every machine this builds on.
    if (!e.integer && e.width == 4) {
        for (std::size_t i = 0; i < n; ++i) {
            float f;
            std::memcpy(&f, raw + 4 * i, 4);
            out[i] = f;
        }
    } else if (!e.integer) {
        // Doubles need no conversion and are copied in one block.
        std::memcpy(out, raw, 8 * n);
    } else {
        // Integer arrays keep each value exactly in integers and also as a double in data; 32-bit
        // values are sign-extended first.
        array.integers.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::int64_t v;
            if (e.width == 4) {
                std::int32_t w;
                std::memcpy(&w, raw + 4 * i, 4);
                v = w;
            } else {
                std::memcpy(&v, raw + 8 * i, 8);
            }
            array.integers[i] = v;
            out[i] = static_cast<double>(v);
        }
    }
}

}  // namespace imzml
}  // namespace msdata
}  // namespace kavro
