// zlib-compressed peak arrays: valid streams of every shape against the bound on their
// length, and damaged streams, each of which must fail with the message it always had.
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/iostreams/filter/zlib.hpp>
#include <gtest/gtest.h>
#include <zlib.h>

#include "msdata/codec/BinaryDataEncoder.hpp"
#include "tests/support/TestFiles.hpp"

using kavro::msdata::BinaryDataEncoder;
using kavro::testsupport::base64;
using kavro::testsupport::deflateWith;
using kavro::testsupport::zlibCompress;

namespace {

BinaryDataEncoder doubleZlib() {
    BinaryDataEncoder::Config c;
    c.compression = BinaryDataEncoder::Compression_Zlib;
    return BinaryDataEncoder(c);
}

std::string adler32Bytes(const std::string& data) {
    const uLong a = adler32(1, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return {static_cast<char>(a >> 24), static_cast<char>(a >> 16), static_cast<char>(a >> 8), static_cast<char>(a)};
}

// The two header bytes for `cmf` and the flag bits `flags`, with valid check bits.
std::string header(unsigned cmf, unsigned flags) {
    const unsigned flg = flags + (31 - (cmf * 256 + flags) % 31) % 31;
    return {static_cast<char>(cmf), static_cast<char>(flg)};
}

// 100 doubles whose bytes follow a short pattern, so that the stream has long matches.
std::string hundredDoubles() {
    std::string bytes(800, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

std::vector<double> doublesOf(const std::string& bytes, std::size_t count) {
    std::vector<double> v(count);
    if (count) std::memcpy(v.data(), bytes.data(), 8 * count);
    return v;
}

// What decoding gives: "values N" with the values checked by the caller, or the kind and
// message of the exception (a zlib filter error with its zlib code).
std::string outcome(const std::string& stream, std::size_t maxValues, std::vector<double>& result) {
    try {
        doubleZlib().decode(base64(stream), result, maxValues);
        return "values " + std::to_string(result.size());
    } catch (const boost::iostreams::zlib_error& e) {
        return "zlib_error " + std::to_string(e.error()) + ": " + e.what();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// Valid streams of every shape (stored, fixed and dynamic blocks, output far larger than
// the input, smaller windows) with no bound, the exact bound and bounds below it: the
// result is the stream's first min(count, bound + 1) values.
TEST(ZlibArrays, ValidStreamsUpToTheBound) {
    std::mt19937_64 rng(5);
    std::string noise(8 * 5000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    std::string ones;  // 1.0 repeated: inflates to hundreds of times the stream's size
    for (int i = 0; i < 40000; ++i) ones += std::string("\0\0\0\0\0\0\xF0\x3F", 8);
    struct Stream {
        const char* what;
        std::string bytes;
        std::string stream;
    };
    const std::vector<Stream> streams = {
        {"stored blocks", noise, deflateWith(noise, 0)},
        {"fixed or dynamic blocks of noise", noise, deflateWith(noise, 6)},
        {"a pattern at the fastest level", hundredDoubles(), deflateWith(hundredDoubles(), 1)},
        {"one value repeated", ones, deflateWith(ones, 9)},
        {"a 512-byte window", hundredDoubles(), deflateWith(hundredDoubles(), 6, 9)},
        {"one value", std::string("\0\0\0\0\0\0\xF0\x3F", 8), deflateWith(std::string("\0\0\0\0\0\0\xF0\x3F", 8), 6)},
    };
    for (const Stream& s : streams) {
        const std::size_t count = s.bytes.size() / 8;
        for (std::size_t bound : {std::numeric_limits<std::size_t>::max(), count, count - 1, count / 2, std::size_t(0)}) {
            std::vector<double> result;
            const std::size_t expected = std::min(count, bound == SIZE_MAX ? count : bound + 1);
            ASSERT_EQ(outcome(s.stream, bound, result), "values " + std::to_string(expected)) << s.what << " " << bound;
            EXPECT_EQ(std::memcmp(result.data(), s.bytes.data(), 8 * expected), 0) << s.what << " " << bound;
        }
    }
}

// Damaged streams fail as they always did: zlib's own code for what it finds, or the
// decoder's message; a failure leaves the result alone.
TEST(ZlibArrays, DamagedStreamsKeepTheirMessages) {
    const std::string bytes = hundredDoubles();
    const std::string good = zlibCompress(bytes);
    const std::string body = good.substr(2);  // deflate data and check value
    auto with = [](std::string s, std::size_t at, unsigned char x) {
        s[at] = static_cast<char>(s[at] ^ x);
        return s;
    };
    const std::string fixedEmpty("\x03\x00", 2);  // a final fixed block with no symbols
    // zlib's codes, as the filter reports them: damaged data, a dictionary wanted, input
    // that ends before the stream does.
    const std::string dataError = "zlib_error -3: zlib error: iostream error";
    const std::string needDict = "zlib_error 2: zlib error: iostream error";
    const std::string cut = "zlib_error -5: zlib error: iostream error";
    struct Case {
        const char* what;
        std::string stream;
        std::size_t bound;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"not a zlib header", std::string("\x01\x02\x03\x04\x05\x06", 6), SIZE_MAX, dataError},
        {"header check bits wrong", with(good, 1, 1), SIZE_MAX, dataError},
        {"method 7", header(0x77, 0) + body, SIZE_MAX, dataError},
        {"64 KiB window", header(0x88, 0) + body, SIZE_MAX, dataError},
        {"preset dictionary", header(0x78, 0x20) + "\x00\x00\x00\x01" + body, SIZE_MAX, needDict},
        {"header only", good.substr(0, 2), SIZE_MAX, cut},
        {"block type 3", header(0x78, 0) + "\x07" + adler32Bytes(""), SIZE_MAX, dataError},
        {"stored length and its complement disagree",
         header(0x78, 0) + std::string("\x01\x08\x00\x00\x00", 5) + bytes.substr(0, 8) + adler32Bytes(bytes.substr(0, 8)),
         SIZE_MAX, dataError},
        // Fixed block: length code 257 (three bytes) at distance 1 before any output.
        {"distance before the start", header(0x78, 0) + std::string("\x03\x02\x00\x00", 4), SIZE_MAX, dataError},
        {"byte flipped in the deflate data", with(good, good.size() / 2, 0x55), SIZE_MAX, dataError},
        {"check value wrong", with(good, good.size() - 1, 1), SIZE_MAX, dataError},
        {"check value wrong past the bound", with(good, good.size() - 1, 1), 10, dataError},
        {"check value cut by one byte", good.substr(0, good.size() - 1), SIZE_MAX, cut},
        {"check value missing", good.substr(0, good.size() - 4), SIZE_MAX, cut},
        {"deflate data cut", good.substr(0, good.size() - 20), SIZE_MAX, cut},
        {"a stream of nothing", header(0x78, 0) + fixedEmpty + adler32Bytes(""), SIZE_MAX, "values 0"},
        {"a stream of nothing, bound 0", header(0x78, 0) + fixedEmpty + adler32Bytes(""), 0, "values 0"},
        {"a stream of nothing with a wrong check value", header(0x78, 0) + fixedEmpty + std::string("\x00\x00\x00\x02", 4), 0, dataError},
        {"a stream of nothing cut before its check value", header(0x78, 0) + fixedEmpty, 0, cut},
        {"bytes after the stream", good + "\x09\x09\x09", SIZE_MAX, "values 100"},
        {"a second stream after the first", good + good, SIZE_MAX, "values 100"},
    };
    for (const Case& c : cases) {
        std::vector<double> result = {7.0};
        const std::string got = outcome(c.stream, c.bound, result);
        EXPECT_EQ(got, c.expected) << c.what;
        if (got.rfind("values", 0) == 0)
            EXPECT_EQ(result, doublesOf(bytes, result.size())) << c.what;
        else
            EXPECT_EQ(result, std::vector<double>{7.0}) << c.what;
    }
}

}  // namespace
