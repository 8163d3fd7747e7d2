/*
 * Encodes a spectrum's binary arrays for writing. An array's base64 text is copied straight from
 * the input mzML file when the input already stores it exactly as the output options ask;
 * otherwise the array is encoded afresh. open keeps a descriptor only for a regular file that does
 * not start with the gzip magic bytes, and encode reads the spectrum's element with pread from its
 * source file position. The <binary> texts of that element are paired by position with the
 * spectrum's non-null arrays, so a count mismatch re-encodes all of them.
 */
#include "convert/ArrayPassThrough.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "cv/CVTermInfo.hpp"
#include "msdata/codec/Numpress.hpp"
#include "msdata/codec/ZstdTerms.hpp"

namespace kavro {
namespace convert {

namespace {

using msdata::ArrayEncoding;
using msdata::BinaryDataArray;

// Reads go in 64 KiB steps, first reads round to 4096-byte pages, and no spectrum element is read
// past 1 GiB.
constexpr std::size_t kChunk = std::size_t(1) << 16;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kLargestElement = std::size_t(1) << 30;

// The compression term of the array (its own, then its groups'), CVID_Unknown when it
// states none or more than one, or an MS-Numpress one.
cv::CVID compressionOf(const msdata::ParamContainer& a, int& found, bool& numpress) {
    // found counts terms across the array and its groups, so one term stated both in the array and
    // in a group gives 2. A group's term replaces the array's own.
    cv::CVID term = cv::CVID_Unknown;
    for (const msdata::CVParam& p : a.cvParams) {
        if (msdata::numpress::termOf(p.cvid).kind != msdata::numpress::None ||
            msdata::zstd::termOf(p.cvid).numpress != msdata::numpress::None) {
            numpress = true;
        } else if (msdata::zstd::termOf(p.cvid).zstd || cv::isDescendantOf(p.cvid, cv::MS_binary_data_compression_type)) {
            ++found;
            term = p.cvid;
        }
    }
    for (const msdata::ParamGroupPtr& g : a.paramGroupPtrs)
        if (g) {
            const cv::CVID inGroup = compressionOf(*g, found, numpress);
            if (inGroup != cv::CVID_Unknown) term = inGroup;
        }
    return term;
}

// Maps the asked compression to its term. A value outside the switch gives CVID_Unknown, which
// never passes storedAsAsked.
cv::CVID compressionTerm(ArrayEncoding::Compression c) {
    switch (c) {
    case ArrayEncoding::Compression_None: return cv::MS_no_compression;
    case ArrayEncoding::Compression_Zlib: return cv::MS_zlib_compression;
    case ArrayEncoding::Compression_Zstd: return msdata::zstd::MS_zstd;
    case ArrayEncoding::Compression_ZstdShuffle: return msdata::zstd::MS_zstd_byte_shuffled;
    case ArrayEncoding::Compression_ZstdDictionary: return msdata::zstd::MS_zstd_dictionary;
    }
    return cv::CVID_Unknown;
}

// Values the array holds (texts of a string array).
std::size_t valuesOf(const BinaryDataArray& a) {
    return a.strings.empty() ? std::max(a.data.size(), a.integers.size()) : a.strings.size();
}

// Whether the input stores the array as `e` would: then its data type term, else CVID_Unknown.
cv::CVID storedAsAsked(const BinaryDataArray& a, const ArrayEncoding& e) {
    // An encoding that asks for numpress or a non-negative level, or an array with no values, is
    // always encoded afresh.
    if (e.numpress != msdata::numpress::None || e.level >= 0 || valuesOf(a) == 0) return cv::CVID_Unknown;
    int found = 0;
    bool numpress = false;
    // The input must state exactly one compression term, equal to the asked one, and no numpress
    // term.
    if (compressionOf(a, found, numpress) != compressionTerm(e.compression) || found != 1 || numpress)
        return cv::CVID_Unknown;
    const cv::CVID type = a.cvParamChild(cv::MS_binary_data_type).cvid;
    const bool floats = type == cv::MS_32_bit_float || type == cv::MS_64_bit_float;
    if (!floats && type != cv::MS_32_bit_integer && type != cv::MS_64_bit_integer &&
        type != cv::MS_null_terminated_ASCII_string)
        return cv::CVID_Unknown;
    // A set floatBits must match the stored width: asking for 32 when 64-bit floats are stored
    // gives CVID_Unknown. Integer types skip this check.
    if (floats && e.floatBits && (e.floatBits == 32) != (type == cv::MS_32_bit_float)) return cv::CVID_Unknown;
    // A string array passes only when strings were parsed, since valuesOf counts them.
    if (type == cv::MS_null_terminated_ASCII_string && a.strings.empty()) return cv::CVID_Unknown;
    return type;
}

// Text that is base64 alone: no blank, entity reference or markup.
bool plainText(std::string_view t) {
    // The text is copied as it stands, so whitespace, an entity or markup would reach the output
    // unchanged; such text is re-encoded instead.
    for (char c : {' ', '\t', '\n', '\r', '&', '<'})
        if (std::memchr(t.data(), c, t.size())) return false;
    return true;
}

// The binary texts of the element that begins at `begin` of `text`, in order; false when
// the element is not one to take them from.
bool binaryTexts(std::string_view element, std::vector<std::string_view>& texts) {
    // A comment or CDATA section could hold tag-like text that the plain search below would
    // misread, so such an element is not used.
    if (element.find("<!--") != std::string_view::npos || element.find("<![CDATA[") != std::string_view::npos)
        return false;
    std::size_t at = 0;
    // "<binary" also matches <binaryDataArray and <binaryDataArrayList, told apart by the next
    // character. A tag with a space, such as <binary >, is skipped as well, which leaves the count
    // short so nothing is copied.
    while ((at = element.find("<binary", at)) != std::string_view::npos) {
        const std::size_t after = at + 7;
        // A tag cut off at the end of the text stops the search.
        if (after >= element.size()) return false;
        if (element[after] == '>') {
            const std::size_t end = element.find("</binary>", after + 1);
            if (end == std::string_view::npos) return false;
            texts.push_back(element.substr(after + 1, end - after - 1));
            // 9 is the length of "</binary>".
            at = end + 9;
        } else if (element.compare(after, 2, "/>") == 0) {
            texts.push_back(std::string_view());
            at = after + 2;
        } else {
            at = after;  // binaryDataArray, binaryDataArrayList
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<ArrayPassThrough> ArrayPassThrough::open(const std::string& path) {
    // Returns nullptr when the file can't be opened, isn't regular, has fewer than two bytes or is
    // gzip-compressed, since positions into compressed bytes would not point at text.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    unsigned char magic[2] = {0, 0};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::pread(fd, magic, 2, 0) != 2 ||
        (magic[0] == 0x1F && magic[1] == 0x8B)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ArrayPassThrough>(new ArrayPassThrough(fd));
}

ArrayPassThrough::~ArrayPassThrough() { ::close(fd_); }

void ArrayPassThrough::encode(const msdata::Spectrum& s, const msdata::EncodingOptions& options,
                              msdata::EncodedArrays& out, msdata::EncodeScratch& scratch) const {
    std::vector<const BinaryDataArray*> arrays;
    std::vector<cv::CVID> types;
    bool any = false;
    for (const msdata::BinaryDataArrayPtr& a : s.binaryDataArrayPtrs)
        if (a) {
            arrays.push_back(a.get());
            types.push_back(storedAsAsked(*a, msdata::encodingFor(*a, options)));
            any = any || types.back() != cv::CVID_Unknown;
        }
    // The element's text, read up to its end tag. The first read takes a little more than
    // the thread's last element: spectra of a file are much alike, so one read mostly does.
    thread_local std::vector<char> buffer;
    // lastSize is the length of the last element this thread found, starting at one chunk.
    thread_local std::size_t lastSize = kChunk;
    std::vector<std::string_view> texts;
    bool found = false;
    if (any && s.sourceFilePosition >= 0) {
        std::size_t size = 0;
        // The first read is 9/8 of lastSize plus a page, rounded down to pages, at most one chunk.
        // lastSize 10000 gives 15346, so 12288 bytes are read; lastSize 65536 gives one 65536-byte
        // chunk.
        std::size_t chunk = std::min(kChunk, (lastSize + lastSize / 8 + kPage) / kPage * kPage);
        for (;;) {
            // An element longer than 1 GiB stops the reading, leaving found false so every array
            // is encoded afresh.
            if (size + chunk > kLargestElement) break;
            buffer.resize(size + chunk);
            const ssize_t n = ::pread(fd_, buffer.data() + size, chunk, s.sourceFilePosition + static_cast<off_t>(size));
            // End of file or a read error ends the search with nothing found.
            if (n <= 0) break;
            // The search restarts 11 bytes, the length of "</spectrum>", before the new data, so
            // an end tag split across two reads is still found.
            const std::size_t from = size >= 11 ? size - 11 : 0;
            size += static_cast<std::size_t>(n);
            chunk = kChunk;
            const std::string_view read(buffer.data(), size);
            const std::size_t end = read.find("</spectrum>", from);
            if (end != std::string_view::npos) {
                lastSize = end + 11;
                // The text must start with <spectrum and give one <binary> text per non-null
                // array.
                found = read.compare(0, 9, "<spectrum") == 0 && binaryTexts(read.substr(0, end), texts) &&
                        texts.size() == arrays.size();
                break;
            }
        }
    }
    out.resize(arrays.size());
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        const BinaryDataArray& a = *arrays[k];
        // An empty text, from <binary/> or an empty element, is re-encoded. Texts point into the
        // thread's buffer, so each one is copied into e.text.
        if (found && types[k] != cv::CVID_Unknown && !texts[k].empty() && plainText(texts[k])) {
            msdata::EncodedArray& e = out[k];
            e.dataType = types[k];
            e.compression = compressionTerm(msdata::encodingFor(a, options).compression);
            e.length = valuesOf(a);
            e.text.assign(texts[k].data(), texts[k].size());
        } else {
            msdata::encodeArray(a, msdata::encodingFor(a, options), out[k], scratch);
        }
    }
}

}  // namespace convert
}  // namespace kavro
