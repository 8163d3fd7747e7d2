// The encoders the writer stores arrays with, each against its decoder and, where the
// tests have one, an independent encoder: base64, zlib at every level, zstd, the byte
// shuffle, the dictionary payload and the three MS-Numpress compressions, whose bytes
// must be the format's and whose values must come back within the bound they state.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include "msdata/codec/Base64.hpp"
#include "msdata/codec/Base64Encode.hpp"
#include "msdata/codec/ByteShuffle.hpp"
#include "msdata/codec/DictionaryPayload.hpp"
#include "msdata/codec/Numpress.hpp"
#include "msdata/codec/NumpressEncode.hpp"
#include "msdata/codec/ZlibDeflate.hpp"
#include "msdata/codec/ZstdCompress.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::msdata;
namespace ts = kavro::testsupport;

namespace {

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng() >> 7);
    return v;
}

// Bytes of ascending doubles: compressible like an m/z array.
std::vector<unsigned char> mzBytes(std::size_t n) {
    std::vector<double> mz(n);
    for (std::size_t k = 0; k < n; ++k) mz[k] = 200.0 + 0.37 * static_cast<double>(k) + 1e-4 * static_cast<double>(k % 7);
    std::vector<unsigned char> out(n * 8);
    if (n) std::memcpy(out.data(), mz.data(), n * 8);
    return out;
}

std::string asString(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

// Each length from 0 to 69 is tried, so every remainder mod 3, and with it each padding case,
// comes up many times. Seeding with n gives each length its own bytes, and the result is compared
// with the test support's independent encoder.
TEST(Encoders, Base64IsTheStandardTextAndDecodesBack) {
    for (std::size_t n = 0; n < 70; ++n) {
        SCOPED_TRACE(n);
        const std::vector<unsigned char> bytes = randomBytes(n, static_cast<unsigned>(n));
        // The text is sized by encodedSize and pre-filled with '?', so any position that encode
        // leaves unwritten shows up as a mismatch against the reference text.
        std::string text(base64::encodedSize(n), '?');
        base64::encode(bytes.data(), n, &text[0]);
        EXPECT_EQ(text, ts::base64(bytes));
        // decodedSize is given the text itself, not just its length, so it can account for the
        // trailing padding.
        std::vector<unsigned char> back(base64::decodedSize(text.data(), text.size()));
        base64::decode(text.data(), text.size(), back.data(), back.size());
        EXPECT_EQ(back, bytes);
    }
}

// The inputs are empty, one byte, 70000 random bytes, 24000 bytes of ascending doubles and a
// 200000-byte run of one value. Every one is tried at each level from kDeflateLevelMin to
// kDeflateLevelMax.
TEST(Encoders, ZlibStreamsInflateToTheirBytesAtEveryLevel) {
    for (int level = kDeflateLevelMin; level <= kDeflateLevelMax; ++level)
        for (const std::vector<unsigned char>& bytes :
             {std::vector<unsigned char>(), randomBytes(1, 1), randomBytes(70000, 2), mzBytes(3000),
              std::vector<unsigned char>(200000, 0x41)}) {
            SCOPED_TRACE(std::to_string(level) + " " + std::to_string(bytes.size()));
            // The 0xEE sentinel checks that deflateZlib appends to the vector rather than clearing
            // it, so the zlib stream is read from offset 1.
            std::vector<unsigned char> stream = {0xEE};  // appended after what is there
            deflateZlib(bytes.data(), bytes.size(), stream, level);
            ASSERT_EQ(stream[0], 0xEE);
            // The capacity passed is exactly the expected length, so a stream that inflates to
            // more returns a buffer error instead of Z_OK. The extra element keeps back.data()
            // pointing at storage when the input is empty.
            uLongf size = static_cast<uLongf>(bytes.size());
            std::vector<unsigned char> back(bytes.size() + 1);
            ASSERT_EQ(uncompress(back.data(), &size, stream.data() + 1, static_cast<uLong>(stream.size() - 1)), Z_OK);
            // Shrinking to the inflated length makes a stream that inflates to fewer bytes fail
            // the comparison.
            back.resize(size);
            EXPECT_EQ(back, bytes);
        }
    // Level 0's fixed code still compresses array-like bytes.
    const std::vector<unsigned char> mz = mzBytes(3000);
    std::vector<unsigned char> stream;
    deflateZlib(mz.data(), mz.size(), stream, 0);
    // The 3000 doubles are 24000 bytes, so the level-0 stream must stay under 21600 bytes.
    EXPECT_LT(stream.size(), mz.size() * 9 / 10);
}

TEST(Encoders, ZstdFramesRecordTheirSizeAndDecompressBack) {
    for (const std::vector<unsigned char>& bytes : {std::vector<unsigned char>(), randomBytes(5000, 3), mzBytes(800)}) {
        SCOPED_TRACE(bytes.size());
        std::vector<unsigned char> frame;
        compressZstd(bytes.data(), bytes.size(), frame);
        // ZSTD_getFrameContentSize reads the size stored in the frame header. Equality, including
        // 0 for empty input, means compressZstd records the content size; a frame without one
        // would report ZSTD_CONTENTSIZE_UNKNOWN.
        EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), bytes.size());
        // The capacity is one byte larger than expected, so a frame that decodes to one byte more
        // returns a larger n, which the resize and comparison catch.
        std::vector<unsigned char> back(bytes.size() + 1);
        const std::size_t n = ZSTD_decompress(back.data(), back.size(), frame.data(), frame.size());
        ASSERT_FALSE(ZSTD_isError(n));
        back.resize(n);
        EXPECT_EQ(back, bytes);
    }
}

TEST(Encoders, ShuffleIsTheInverseOfUnshuffle) {
    // The worked example of the format: 32-bit floats 1.5, -2.25, 3.0.
    const unsigned char plain[12] = {0, 0, 0xc0, 0x3f, 0, 0, 0x10, 0xc0, 0, 0, 0x40, 0x40};
    // Plane k holds byte k of each value in turn, so planes[3*k + i] is plain[4*i + k]. For
    // example, planes[6..8] are plain[2], plain[6] and plain[10].
    const unsigned char planes[12] = {0, 0, 0, 0, 0, 0, 0xc0, 0x10, 0x40, 0x3f, 0xc0, 0x40};
    unsigned char out[12];
    shuffleBytes(plain, 12, 4, out);
    EXPECT_EQ(0, std::memcmp(out, planes, 12));
    // Thirty-seven values of each width, including width 3, which is not a power of two, must
    // survive shuffle then unshuffle unchanged.
    for (std::size_t width : {1u, 2u, 3u, 4u, 8u}) {
        const std::vector<unsigned char> bytes = randomBytes(width * 37, static_cast<unsigned>(width));
        std::vector<unsigned char> shuffled(bytes.size()), back(bytes.size());
        shuffleBytes(bytes.data(), bytes.size(), width, shuffled.data());
        unshuffleBytes(shuffled.data(), shuffled.size(), width, back.data());
        EXPECT_EQ(back, bytes) << width;
    }
    // A length of 11 is not a multiple of the width 4, so the call must throw instead of writing a
    // partial plane.
    EXPECT_THROW(shuffleBytes(plain, 11, 4, out), std::invalid_argument);
}

TEST(Encoders, DictionaryPayloadsExpandToTheirValues) {
    // The worked example of the format: 64-bit floats, three distinct values.
    const std::vector<double> example = {5.0, 1.0, 5.0, 5.0, 1.0, -0.5};
    std::vector<unsigned char> payload;
    buildDictionary(reinterpret_cast<const unsigned char*>(example.data()), example.size(), 8, payload);
    // After the two 8-byte counts come the dictionary entries in the order 1.0, 5.0, -0.5,
    // byte-shuffled. Then come one-byte indices into that order, 1, 0, 1, 1, 0, 2, one for each
    // input value.
    const unsigned char expected[] = {40, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,  // D, K
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0xf0, 0x14, 0xe0, 0x3f, 0x40, 0xbf,  // 1.0, 5.0, -0.5 in 8 planes
                                      1, 0, 1, 1, 0, 2};
    EXPECT_EQ(asString(payload), std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    struct Case {
        const char* label;
        std::size_t width;
        std::size_t distinct;      // values drawn from 0 .. distinct - 1
        std::size_t dictionary;    // the dictionary's size as written
        std::size_t indexWidth;
    };
    // The cases show the rule for the written size. With 255 distinct 32-bit values the indices
    // stay one byte. At 256 values one extra entry is written, making 257, and indices widen to 2
    // bytes. When the width has no unused pattern (256 for bytes, 65536 for 16-bit), no entry is
    // added but the indices still widen. Past two bytes the index goes straight to 4.
    const Case cases[] = {
        {"bytes, 200 values", 1, 200, 200, 1},
        {"bytes, all 256 patterns: no spare one", 1, 256, 256, 2},
        {"32-bit, 255 values", 4, 255, 255, 1},
        {"32-bit, 256 values get a spare", 4, 256, 257, 2},
        {"16-bit, all 65536 patterns", 2, 65536, 65536, 4},
        {"64-bit, 65536 values get a spare", 8, 65536, 65537, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // n is at least twice the distinct count and at least 1000; for example, 65536 distinct
        // values give 131072 values.
        const std::size_t n = std::max<std::size_t>(c.distinct * 2, 1000);
        std::vector<unsigned char> values(n * c.width, 0);
        for (std::size_t j = 0; j < n; ++j) {
            // 7919 shares no factor with any distinct count here, so each run of distinct
            // consecutive j covers every residue once.
            const std::uint64_t v = (j * 7919) % c.distinct;  // every value, in another order
            std::memcpy(values.data() + j * c.width, &v, c.width);
        }
        std::vector<unsigned char> p;
        buildDictionary(values.data(), n, c.width, p);
        // Every reader, with the array's length or without it, finds the same layout.
        for (std::size_t declared : {n, std::size_t(SIZE_MAX)}) {
            const DictionaryLayout layout = checkDictionary(p.data(), p.size(), c.width, declared);
            EXPECT_EQ(layout.distinct, c.dictionary);
            EXPECT_EQ(layout.indexWidth, c.indexWidth);
            // This is an assert because a wrong count would make expandDictionary write past the
            // end of back.
            ASSERT_EQ(layout.count, n);
            std::vector<unsigned char> back(n * c.width);
            expandDictionary(p.data(), layout, c.width, back.data());
            EXPECT_EQ(back, values);
        }
    }
    std::vector<unsigned char> empty;
    // An empty input, even with a null pointer, must produce an empty payload and not a header
    // with zero counts.
    buildDictionary(nullptr, 0, 8, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(Encoders, NumpressBytesAreTheFormatsAndComeBackWithinTheirBound) {
    const std::vector<std::vector<double>> arrays = {
        {},
        {0.0},
        {412.5},
        {100.0, 100.5},
        {100.1234, 100.2345, 100.3456, 250.0001, 251.5, 1999.9999},
        {0.0, 0.0, 0.0, 0.0},
        {5.0, 4.0, 3.0, 2.0, 1.0, 0.0, 1e6, 0.0},  // jumps both ways
    };
    for (const std::vector<double>& v : arrays) {
        SCOPED_TRACE(::testing::PrintToString(v));
        std::vector<unsigned char> linear, pic, slof;
        // encodeLinear and encodeSlof report the fixed point they chose through this pointer. The
        // independent encoders need it to reproduce the same bytes.
        double linearPoint = 0, slofPoint = 0;
        ASSERT_TRUE(numpress::encodeLinear(v.data(), v.size(), linear, &linearPoint));
        ASSERT_TRUE(numpress::encodePic(v.data(), v.size(), pic));
        ASSERT_TRUE(numpress::encodeSlof(v.data(), v.size(), slof, &slofPoint));
        EXPECT_EQ(asString(linear), ts::numpressLinear(v, linearPoint));
        EXPECT_EQ(asString(pic), ts::numpressPic(v));
        EXPECT_EQ(asString(slof), ts::numpressSlof(v, slofPoint));

        std::vector<double> back;
        numpress::decode(numpress::Linear, linear.data(), linear.size(), back, SIZE_MAX);
        ASSERT_EQ(back.size(), v.size());
        // Linear values are rounded to multiples of 1/fixedPoint, so the error is at most half a
        // step; a fixed point of 1e5 allows 5e-6. The 1e-9 factor is slack for the division's own
        // rounding.
        for (std::size_t k = 0; k < v.size(); ++k) EXPECT_LE(std::fabs(back[k] - v[k]), 0.5 / linearPoint * (1 + 1e-9));
        numpress::decode(numpress::Pic, pic.data(), pic.size(), back, SIZE_MAX);
        ASSERT_EQ(back.size(), v.size());
        // Pic rounds each value to an integer, so any value may move by up to 0.5.
        for (std::size_t k = 0; k < v.size(); ++k) EXPECT_LE(std::fabs(back[k] - v[k]), 0.5);
        numpress::decode(numpress::Slof, slof.data(), slof.size(), back, SIZE_MAX);
        ASSERT_EQ(back.size(), v.size());
        // Slof rounds log(x + 1) in fixed point, so the bound holds in log space and not on the
        // values themselves.
        for (std::size_t k = 0; k < v.size(); ++k)
            EXPECT_LE(std::fabs(std::log(back[k] + 1) - std::log(v[k] + 1)), 0.5 / slofPoint * (1 + 1e-9));
    }
}

TEST(Encoders, NumpressRefusesWhatItCannotHold) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        std::vector<double> values;
        bool linear, pic, slof;
    };
    // -0.25 is accepted by pic because it rounds to 0, while the other two refuse it. 5e9 fails
    // the linear and pic encoders, but slof works on log(5e9 + 1), about 22.3, which fits.
    const Case cases[] = {
        {"negative", {1.0, -2.0, 3.0}, false, false, false},
        {"just below zero rounds to 0", {-0.25}, false, true, false},
        {"not a number", {1.0, nan}, false, false, false},
        {"infinite", {inf}, false, false, false},
        {"beyond 32-bit counts and fixed points", {5e9}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Seeding out with 7 shows that a refusing encoder neither appends to the output nor
        // clears it.
        std::vector<unsigned char> out = {7};
        EXPECT_EQ(numpress::encodeLinear(c.values.data(), c.values.size(), out), c.linear);
        if (!c.linear) {
            EXPECT_EQ(out, std::vector<unsigned char>{7});
        }
        out = {7};
        EXPECT_EQ(numpress::encodePic(c.values.data(), c.values.size(), out), c.pic);
        if (!c.pic) {
            EXPECT_EQ(out, std::vector<unsigned char>{7});
        }
        out = {7};
        EXPECT_EQ(numpress::encodeSlof(c.values.data(), c.values.size(), out), c.slof);
        if (!c.slof) {
            EXPECT_EQ(out, std::vector<unsigned char>{7});
        }
    }
}
