// zstd-family peak arrays: the checked-in vectors (every transform, both dictionary
// index-width rules, empty forms, several frames, frames without a content size), and
// damaged payloads, each of which must fail with its message and without decoding past
// the array's declared length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zstd.h>

#include "msdata/codec/BinaryDataEncoder.hpp"
#include "msdata/codec/ZstdTerms.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/ZstdEncodings.hpp"
#include "util/errors.hpp"

using kavro::msdata::BinaryDataEncoder;
using kavro::testsupport::base64;
using kavro::testsupport::littleEndian;
using kavro::testsupport::messageOf;
using kavro::testsupport::shuffleBytes;
using kavro::testsupport::testdataPath;
using kavro::testsupport::zstdCompress;

namespace {

// Any data type other than "f32", "i32" or "i64", including an empty column, falls through to
// 64-bit precision.
BinaryDataEncoder::Precision precisionOf(const std::string& dtype) {
    if (dtype == "f32") return BinaryDataEncoder::Precision_32;
    if (dtype == "i32") return BinaryDataEncoder::Precision_Int32;
    if (dtype == "i64") return BinaryDataEncoder::Precision_Int64;
    return BinaryDataEncoder::Precision_64;
}

// The configuration the mzML handler makes for a data type and a zstd-family term.
BinaryDataEncoder encoder(BinaryDataEncoder::Precision precision, kavro::cv::CVID term) {
    // termOf maps the CVID to its transform and MS-Numpress settings. A term outside the zstd
    // family is recorded as a failure here, but the encoder is still built and returned.
    const kavro::msdata::zstd::Term t = kavro::msdata::zstd::termOf(term);
    EXPECT_TRUE(t.zstd);
    BinaryDataEncoder::Config c;
    c.precision = precision;
    c.compression = BinaryDataEncoder::Compression_Zstd;
    c.transform = t.transform;
    c.numpress = t.numpress;
    return BinaryDataEncoder(c);
}

// Skips the first three characters of the accession (the prefix and colon) and parses the digits
// after them as the CVID number, so "MS:1234567" gives 1234567. strtol stops at the first
// non-digit, and text with no digits gives 0.
kavro::cv::CVID termOf(const std::string& accession) {
    return static_cast<kavro::cv::CVID>(std::strtol(accession.c_str() + 3, nullptr, 10));
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

// The raw in-memory bytes of each double, 8 per value. An empty vector gives an empty string
// without copying.
std::string doubles(const std::vector<double>& v) {
    std::string b(8 * v.size(), '\0');
    if (!v.empty()) std::memcpy(&b[0], v.data(), b.size());
    return b;
}

// A dictionary payload from its fields: D, K, the value bytes and the index bytes as given.
std::string dictionary(std::uint64_t offset, std::uint64_t distinct, const std::string& values,
                       const std::string& indices) {
    // Offset D and count K are written as 8 little-endian bytes each, followed verbatim by the
    // value bytes and the index bytes. For example, dictionary(24, 1, one, "\0") is 16 + 8 + 1 =
    // 25 bytes, with its index block at byte 24. This is why the offset cases below speak of
    // "bytes 16 to 25".
    return littleEndian(offset, 8) + littleEndian(distinct, 8) + values + indices;
}

}  // namespace

// Columns as used: 0 is a name for the trace, 1 the data type, 2 the accession of the term, 3 the
// declared value count, 4 the payload and 5 the expected values separated by spaces.
TEST(ZstdArrays, VectorsDecodeToTheirValues) {
    std::ifstream in(testdataPath("zstd/vectors.tsv"));
    ASSERT_TRUE(in) << "testdata/zstd/vectors.tsv";
    std::string line;
    // The first line holds column names and is skipped.
    std::getline(in, line);  // column names
    int rows = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        // A row without exactly six tab-separated fields stops the test at that row.
        ASSERT_EQ(6u, f.size()) << line;
        SCOPED_TRACE(f[0]);
        ++rows;
        std::vector<double> expected;
        // Empty pieces from doubled or trailing spaces are skipped, so an empty column means zero
        // expected values.
        for (const std::string& v : split(f[5], ' '))
            if (!v.empty()) expected.push_back(std::strtod(v.c_str(), nullptr));
        // The declared count is passed to decode as its bound and must agree with the number of
        // listed values.
        const std::size_t count = std::strtoul(f[3].c_str(), nullptr, 10);
        ASSERT_EQ(count, expected.size());
        std::vector<double> result;
        // The payload column is already base64 text, so unlike the other tests it is not passed
        // through base64().
        encoder(precisionOf(f[1]), termOf(f[2])).decode(f[4], result, count);
        EXPECT_EQ(expected, result);
    }
    // Guards against a file with only a header line passing without checking anything.
    EXPECT_GT(rows, 0);
}

// The values are written in host byte order, shuffled in 8-byte groups, then compressed. Decoding
// must unshuffle them and read them back as the same four doubles, including the sign of -2.25 and
// the large exponent of 1e300.
TEST(ZstdArrays, ByteOrderOfTransformedValues) {
    // Values read as little-endian whatever the term, widened from their type.
    const std::vector<double> values = {1.5, -2.25, 1e300, 0.0};
    std::vector<double> result;
    encoder(BinaryDataEncoder::Precision_64, kavro::msdata::zstd::MS_zstd_byte_shuffled)
        .decode(base64(zstdCompress(shuffleBytes(doubles(values), 8))), result, values.size());
    EXPECT_EQ(values, result);
}

TEST(ZstdArrays, FramesWithAndWithoutSizeBackToBack) {
    // Each frame is decoded on its own, in whichever way its header allows.
    const auto unsized = [](const std::string& bytes) {
        // Turning off the content-size flag makes the frame header record no size, so the decoder
        // cannot learn the output length from the header and must decode the frame as a stream.
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
        std::string out(ZSTD_compressBound(bytes.size()), '\0');
        const std::size_t n = ZSTD_compress2(cctx, &out[0], out.size(), bytes.data(), bytes.size());
        ZSTD_freeCCtx(cctx);
        out.resize(n);
        return out;
    };
    const std::string a = doubles({1, 2}), b = doubles({3}), c = doubles({4, 5, 6});
    std::vector<double> result;
    encoder(BinaryDataEncoder::Precision_64, kavro::msdata::zstd::MS_zstd)
        .decode(base64(zstdCompress(a) + unsized(b) + zstdCompress(c) + unsized(a)), result, 8);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6, 1, 2}), result);
}

TEST(ZstdArrays, NumpressAfterZstd) {
    const std::vector<double> mz = {100.0, 200.5, 301.25};
    const std::vector<double> counts = {3, 4000, 0};
    // Each tolerance follows the loss of its encoding. Linear with a fixed point of 1e5 gets 1e-4.
    // Pic is exact for these whole-number counts. Slof with 1e3 gets 1e-3 of the largest count,
    // 1e-3 * 4000 = 4.
    struct Case {
        kavro::cv::CVID term;
        std::string bytes;
        std::vector<double> values;
        double tolerance;
    } cases[] = {
        {kavro::msdata::zstd::MS_Numpress_linear_zstd, kavro::testsupport::numpressLinear(mz, 1e5), mz, 1e-4},
        {kavro::msdata::zstd::MS_Numpress_pic_zstd, kavro::testsupport::numpressPic(counts), counts, 0},
        {kavro::msdata::zstd::MS_Numpress_slof_zstd, kavro::testsupport::numpressSlof(counts, 1e3), counts, 1e-3 * 4000},
    };
    for (const Case& c : cases) {
        // The term's number identifies which case failed.
        SCOPED_TRACE(static_cast<int>(c.term));
        std::vector<double> result;
        // The data type does not apply: MS-Numpress values are doubles.
        encoder(BinaryDataEncoder::Precision_32, c.term).decode(base64(zstdCompress(c.bytes)), result, c.values.size());
        ASSERT_EQ(c.values.size(), result.size());
        for (std::size_t i = 0; i < result.size(); ++i) EXPECT_NEAR(c.values[i], result[i], c.tolerance) << i;
    }
}

TEST(ZstdArrays, DamagedPayloads) {
    using namespace kavro::msdata::zstd;
    const std::string three = doubles({1, 2, 3});
    const std::string frame = zstdCompress(three);
    // Twelve values at level 19. The loop then overwrites every byte from 6 up to 3 bytes before
    // the end with a varying pattern, leaving the leading bytes and the last 3 bytes as written.
    // The expected text for this case is only a prefix, because the rest of the message comes from
    // zstd.
    std::string garbled = zstdCompress(doubles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 19);
    for (std::size_t i = 6; i < garbled.size() - 3; ++i) garbled[i] = static_cast<char>(0xA5 ^ i);
    // An empty frame whose header asks for a 128 MiB window and records no content size.
    const std::string bigWindow = std::string("\x28\xB5\x2F\xFD\x00\x88\x01\x00\x00", 9);
    // Eight zero bytes, one 64-bit value, used as a one-entry dictionary.
    const std::string one = littleEndian(0, 8);  // the value 0.0
    const std::string f32("\x00\x00\xc0\x3f", 4);  // 1.5f
    const std::string prefix = "[BinaryDataEncoder::decode()] ";
    const std::string dict = prefix + "Dictionary-encoded array: ";
    // Worked numbers for the dictionary cases follow. Offset 8 or 40 falls outside the 25-byte
    // payload's range of 16 to 25. Offset 20 leaves only 4 bytes for one 8-byte value. K = 2 needs
    // 16 bytes, but only 8 lie before offset 24. K = 300 calls for 2-byte indices, so a 5-byte
    // index block cannot hold whole indices. Index 1 is refused when K is 1. With 100 indices
    // against 3 declared values, the payload is refused by the length check before the index
    // check.
    struct Case {
        const char* name;
        kavro::cv::CVID term;
        BinaryDataEncoder::Precision precision;
        std::string payload;  // bytes before base64
        // The value count passed to decode as its bound.
        std::size_t declared;
        std::string message;
    } cases[] = {
        {"truncated frame", MS_zstd, BinaryDataEncoder::Precision_64, frame.substr(0, frame.size() - 3), 3,
         prefix + "Truncated zstd frame."},
        {"frame cut inside its header", MS_zstd, BinaryDataEncoder::Precision_64, frame.substr(0, 3), 3,
         prefix + "Truncated zstd frame."},
        {"frame with garbage", MS_zstd, BinaryDataEncoder::Precision_64, garbled, 12,
         prefix + "Corrupt zstd data: "},
        {"garbage after a frame", MS_zstd, BinaryDataEncoder::Precision_64, frame + "junk", 3,
         prefix + "Corrupt zstd data: no zstd frame at byte " + std::to_string(frame.size()) + "."},
        {"not a frame", MS_zstd, BinaryDataEncoder::Precision_64, three, 3,
         prefix + "Corrupt zstd data: no zstd frame at byte 0."},
        {"content size past the declared length", MS_zstd, BinaryDataEncoder::Precision_64,
         zstdCompress(std::string(800, '\0')), 3, prefix + "zstd data larger than the array's declared length."},
        {"window past the declared length", MS_zstd, BinaryDataEncoder::Precision_64, bigWindow, 3,
         prefix + "zstd data larger than the array's declared length."},
        {"plain zstd, bytes not whole values", MS_zstd, BinaryDataEncoder::Precision_64,
         zstdCompress(three.substr(0, 12)), 3, "[BinaryDataEncoder::copyBuffer()] Bad byteCount."},
        {"shuffle, length not a multiple of 8", MS_zstd_byte_shuffled, BinaryDataEncoder::Precision_64,
         zstdCompress(three.substr(0, 12)), 3,
         prefix + "Byte-shuffled array of 12 bytes is not a whole number of 8-byte values."},
        {"shuffle, length not a multiple of 4", MS_zstd_byte_shuffled, BinaryDataEncoder::Precision_32,
         zstdCompress("abcdef"), 3, prefix + "Byte-shuffled array of 6 bytes is not a whole number of 4-byte values."},
        {"dictionary shorter than its header", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(littleEndian(16, 8)), 3, dict + "payload of 8 bytes is shorter than its 16-byte header."},
        {"dictionary offset inside the header", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(8, 1, one, std::string(1, '\0'))), 1, dict + "index block offset 8 lies outside bytes 16 to 25."},
        {"dictionary offset past the end", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(40, 1, one, std::string(1, '\0'))), 1, dict + "index block offset 40 lies outside bytes 16 to 25."},
        {"dictionary values of another width", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(20, 1, f32, std::string("\x00", 1))), 1,
         dict + "1 values of 8 bytes do not fill the 4 bytes before the index block."},
        {"dictionary count that does not match", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(24, 2, one, std::string("\x00", 1))), 1,
         dict + "2 values of 8 bytes do not fill the 8 bytes before the index block."},
        {"dictionary index block not whole indices", MS_zstd_dictionary, BinaryDataEncoder::Precision_32,
         zstdCompress(dictionary(16 + 4 * 300, 300, std::string(4 * 300, '\0'), std::string(5, '\0'))), 400,
         dict + "index block of 5 bytes is not a whole number of 2-byte indices."},
        {"dictionary index not below K", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(24, 1, one, std::string("\x00\x01\x00", 3))), 3,
         dict + "index 1 of value 1 is not below the dictionary size 1."},
        {"dictionary of K = 0 with indices", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(16, 0, "", std::string("\x00", 1))), 1,
         dict + "index 0 of value 0 is not below the dictionary size 0."},
        {"dictionary past the declared length", MS_zstd_dictionary, BinaryDataEncoder::Precision_64,
         zstdCompress(dictionary(24, 1, one, std::string(100, '\0'))), 3,
         prefix + "zstd data larger than the array's declared length."},
        {"numpress after zstd, corrupt", MS_Numpress_pic_zstd, BinaryDataEncoder::Precision_64,
         zstdCompress("\x8f"), 3, prefix + "Corrupt MS-Numpress data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> result = {42};
        const std::string message =
            messageOf([&] { encoder(c.precision, c.term).decode(base64(c.payload), result, c.declared); });
        // The error text must start with the expected message.
        EXPECT_EQ(c.message, message.substr(0, c.message.size()));
        // An expected message ending in a space is only a prefix whose rest comes from zstd. Any
        // other expected message must match the error text exactly.
        if (c.message.back() != ' ') {
            EXPECT_EQ(c.message, message);
        }
        EXPECT_EQ(std::vector<double>{42}, result) << "the result keeps its content";
    }
}

TEST(ZstdArrays, OverlongFrameFailsWithoutDecodingIt) {
    // 100 MB of zeros declared as 3 values: refused by its recorded size, and without it
    // stopped as soon as the output passes the declared length.
    const std::size_t size = 100u << 20;
    const std::string chunk(1 << 20, '\0');
    for (bool recordSize : {true, false}) {
        SCOPED_TRACE(recordSize ? "content size recorded" : "no content size");
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
        // The pledged size is written into the frame header. Without it, the header records no
        // content size, and the decoder can only notice the excess while producing output.
        if (recordSize) ZSTD_CCtx_setPledgedSrcSize(cctx, size);
        std::string frame;
        std::string buffer(ZSTD_CStreamOutSize(), '\0');
        for (std::size_t done = 0; done < size; done += chunk.size()) {
            ZSTD_inBuffer in = {chunk.data(), chunk.size(), 0};
            // Only the last chunk ends the frame. Every earlier chunk continues it.
            const ZSTD_EndDirective mode = done + chunk.size() == size ? ZSTD_e_end : ZSTD_e_continue;
            std::size_t left;
            // When ending the frame, the loop keeps calling until zstd reports nothing left to
            // flush. Otherwise it stops once the chunk's input is consumed.
            do {
                ZSTD_outBuffer out = {&buffer[0], buffer.size(), 0};
                left = ZSTD_compressStream2(cctx, &out, &in, mode);
                ASSERT_FALSE(ZSTD_isError(left));
                frame.append(buffer, 0, out.pos);
            } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
        }
        ZSTD_freeCCtx(cctx);
        // Zeros compress to under 100000 bytes, so a small input would expand to 100 MiB if
        // decoded in full.
        ASSERT_LT(frame.size(), 100000u);
        std::vector<double> result;
        EXPECT_EQ("[BinaryDataEncoder::decode()] zstd data larger than the array's declared length.",
                  messageOf([&] {
                      encoder(BinaryDataEncoder::Precision_64, kavro::msdata::zstd::MS_zstd)
                          .decode(base64(frame), result, 3);
                  }));
        // The failed decode leaves the result as empty as it started.
        EXPECT_TRUE(result.empty());
    }
}

TEST(ZstdArrays, ClaimedSizeIsNoAllocation) {
    // One raw block of 8 bytes in a frame that records a content size of 2^40 bytes,
    // decoded without a declared length: refused, never allocated.
    const std::string frame = std::string("\x28\xB5\x2F\xFD\xE0", 5) + littleEndian(std::uint64_t(1) << 40, 8) +
                              std::string("\x41\x00\x00", 3) + littleEndian(0x3FF0000000000000, 8);
    std::vector<double> result;
    EXPECT_EQ("[BinaryDataEncoder::decode()] zstd data larger than the array's declared length.", messageOf([&] {
                  // No declared length is given here, yet the 2^40-byte size recorded in the
                  // header is still refused before any allocation for it.
                  encoder(BinaryDataEncoder::Precision_64, kavro::msdata::zstd::MS_zstd).decode(base64(frame), result);
              }));
    // The same frame recording its true size decodes.
    const std::string sound = std::string("\x28\xB5\x2F\xFD\xE0", 5) + littleEndian(8, 8) +
                              std::string("\x41\x00\x00", 3) + littleEndian(0x3FF0000000000000, 8);
    // The same block with a header recording 8 bytes decodes to exactly one value, so the refusal
    // above rests only on the recorded size.
    encoder(BinaryDataEncoder::Precision_64, kavro::msdata::zstd::MS_zstd).decode(base64(sound), result);
    EXPECT_EQ(std::vector<double>{1.0}, result);
}

// A frame cut to 3 bytes raises the library's malformed_data_error type itself, so callers can
// catch damaged data by that class.
TEST(ZstdArrays, ErrorsAreMalformedData) {
    std::vector<double> result;
    EXPECT_THROW(encoder(BinaryDataEncoder::Precision_64, kavro::msdata::zstd::MS_zstd)
                     .decode(base64(std::string("\x28\xB5\x2F", 3)), result, 1),
                 kavro::util::malformed_data_error);
}
