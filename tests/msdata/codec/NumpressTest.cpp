// MS-Numpress arrays through the peak-array decoder: fixtures encoded here from known
// values, following the format (half-byte integers, big-endian fixed point), with and
// without zlib, and every malformed length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "msdata/codec/BinaryDataEncoder.hpp"
#include "tests/support/Encodings.hpp"
#include "tests/support/TestFiles.hpp"

using kavro::msdata::BinaryDataEncoder;
using namespace kavro::testsupport;
namespace numpress = kavro::msdata::numpress;

namespace {

BinaryDataEncoder encoder(numpress::Kind kind, bool zlib) {
    BinaryDataEncoder::Config config;
    config.numpress = kind;
    // Precision and byte order do not apply; odd settings must not matter.
    config.precision = BinaryDataEncoder::Precision_32;
    config.byteOrder = BinaryDataEncoder::ByteOrder_BigEndian;
    if (zlib) config.compression = BinaryDataEncoder::Compression_Zlib;
    return BinaryDataEncoder(config);
}

std::vector<double> decoded(numpress::Kind kind, bool zlib, const std::string& bytes,
                            std::size_t maxValues = SIZE_MAX) {
    std::vector<double> result = {-1};
    encoder(kind, zlib).decode(base64(zlib ? zlibCompress(bytes) : bytes), result, maxValues);
    return result;
}

// What the linear decoder gives for values at a fixed point: the fixed-point integers
// divided by it.
std::vector<double> fixedPointValues(const std::vector<double>& values, double fixedPoint) {
    std::vector<double> out;
    for (double v : values) out.push_back(static_cast<double>(std::llround(v * fixedPoint)) / fixedPoint);
    return out;
}

std::vector<double> slofValues(const std::vector<double>& values, double fixedPoint) {
    std::vector<double> out;
    for (double v : values) out.push_back(std::exp(std::lround(std::log(v + 1) * fixedPoint) / fixedPoint) - 1);
    return out;
}

TEST(Numpress, DecodesKnownValuesWithAndWithoutZlib) {
    // m/z steps that rise, fall and jump, so that the second differences take short,
    // negative (leading 0xF half-bytes) and full eight-half-byte forms; an odd and an
    // even number of half-bytes (padding or none).
    const std::vector<double> mz = {100.0, 100.5, 101.0, 101.25, 250.125, 250.126, 99.5, 1000.0};
    const std::vector<double> mzShort = {300.0, 300.01, 300.02};
    // Counts from 0 (head 8, no half-bytes) to the 32-bit maximum (head 0).
    const std::vector<double> counts = {0, 1, 15, 16, 255, 4096, 123456789, 4294967295.0, 7};
    const std::vector<double> intensities = {0, 1, 10.5, 1000, 65000.25, 3.0e6};
    struct Case {
        const char* name;
        numpress::Kind kind;
        std::string bytes;
        std::vector<double> expected;
    } cases[] = {
        {"linear", numpress::Linear, numpressLinear(mz, 1e5), fixedPointValues(mz, 1e5)},
        {"linear, three values", numpress::Linear, numpressLinear(mzShort, 2e6), fixedPointValues(mzShort, 2e6)},
        {"linear, one value", numpress::Linear, numpressLinear({412.5}, 1e3), {412.5}},
        {"linear, two values", numpress::Linear, numpressLinear({1.0, 2.0}, 10), {1.0, 2.0}},
        {"linear, no values", numpress::Linear, numpressLinear({}, 10), {}},
        {"pic", numpress::Pic, numpressPic(counts), counts},
        {"pic, even half-bytes", numpress::Pic, numpressPic({16, 0}), {16, 0}},
        {"slof", numpress::Slof, numpressSlof(intensities, 3000), slofValues(intensities, 3000)},
        {"slof, no values", numpress::Slof, numpressSlof({}, 3000), {}},
    };
    for (const Case& c : cases) {
        for (bool zlib : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (zlib ? ", zlib" : ""));
            const std::vector<double> result = decoded(c.kind, zlib, c.bytes);
            ASSERT_EQ(c.expected.size(), result.size());
            for (std::size_t i = 0; i < result.size(); ++i) EXPECT_DOUBLE_EQ(c.expected[i], result[i]) << i;
        }
    }
    // Pic values are exact; linear ones are the fixed-point integers over the fixed point.
    EXPECT_EQ(counts, decoded(numpress::Pic, false, numpressPic(counts)));
    EXPECT_EQ(fixedPointValues(mz, 1e5), decoded(numpress::Linear, false, numpressLinear(mz, 1e5)));
}

TEST(Numpress, CorruptInputFailsAndLeavesTheResultAlone) {
    const std::string fixedPoint = bigEndianDouble(1000);
    const std::string linear = numpressLinear({1, 2, 3, 4}, 1000);
    struct Case {
        const char* name;
        numpress::Kind kind;
        std::string bytes;
    } cases[] = {
        {"linear, 7 bytes", numpress::Linear, fixedPoint.substr(0, 7)},
        {"linear, 9 bytes", numpress::Linear, fixedPoint + "\x01"},
        {"linear, 11 bytes", numpress::Linear, fixedPoint + "\x01\x02\x03"},
        {"linear, 13 bytes", numpress::Linear, linear.substr(0, 13)},
        {"linear, 15 bytes", numpress::Linear, linear.substr(0, 15)},
        {"linear, difference cut short", numpress::Linear, linear.substr(0, 16) + "\x02\x34"},
        {"pic, head 0 and one half-byte", numpress::Pic, std::string("\x01", 1)},
        {"pic, last value cut short", numpress::Pic, numpressPic({5, 70000}).substr(0, 2)},
        {"slof, 5 bytes", numpress::Slof, fixedPoint.substr(0, 5)},
        {"slof, odd remainder", numpress::Slof, fixedPoint + "\x01\x02\x03"},
    };
    for (const Case& c : cases) {
        for (bool zlib : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (zlib ? ", zlib" : ""));
            std::vector<double> result = {-1};
            const std::string text = base64(zlib ? zlibCompress(c.bytes) : c.bytes);
            EXPECT_EQ("[BinaryDataEncoder::decode()] Corrupt MS-Numpress data.",
                      runtimeErrorOf([&] { encoder(c.kind, zlib).decode(text, result); }));
            EXPECT_EQ(std::vector<double>{-1}, result);
        }
    }
}

// A caller that knows the length gets one value more than it allows, and no more, however
// long the array.
TEST(Numpress, StopsOneValuePastTheBound) {
    std::vector<double> counts(5000, 3);
    for (bool zlib : {false, true}) {
        EXPECT_EQ(11u, decoded(numpress::Pic, zlib, numpressPic(counts), 10).size());
        EXPECT_EQ(5000u, decoded(numpress::Pic, zlib, numpressPic(counts), 5000).size());
        EXPECT_EQ(4u, decoded(numpress::Slof, zlib, numpressSlof(counts, 100), 3).size());
        EXPECT_EQ(5u, decoded(numpress::Slof, zlib, numpressSlof(counts, 100), 4).size());
        EXPECT_EQ(2u, decoded(numpress::Linear, zlib, numpressLinear(counts, 100), 1).size());
    }
}

}  // namespace
