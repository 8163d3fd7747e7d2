#include "msdata/codec/BinaryDataEncoder.hpp"
#include "tests/support/Encodings.hpp"
#include "tests/support/TestFiles.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

using kavro::msdata::BinaryDataEncoder;
using Config = BinaryDataEncoder::Config;
using kavro::testsupport::runtimeErrorOf;

namespace {

Config config(BinaryDataEncoder::Precision precision,
              BinaryDataEncoder::ByteOrder byteOrder = BinaryDataEncoder::ByteOrder_LittleEndian,
              BinaryDataEncoder::Compression compression = BinaryDataEncoder::Compression_None) {
    Config c;
    c.precision = precision;
    c.byteOrder = byteOrder;
    c.compression = compression;
    return c;
}

const Config kDouble = config(BinaryDataEncoder::Precision_64);
const Config kFloat = config(BinaryDataEncoder::Precision_32);
const Config kDoubleZlib = config(BinaryDataEncoder::Precision_64, BinaryDataEncoder::ByteOrder_LittleEndian,
                                  BinaryDataEncoder::Compression_Zlib);

// The shared encodings over byte vectors, so that braced byte lists pick them.
std::string base64(const std::vector<unsigned char>& bytes) { return kavro::testsupport::base64(bytes); }
std::vector<unsigned char> zlibCompress(const std::vector<unsigned char>& bytes) {
    return kavro::testsupport::zlibCompress(bytes);
}

// Floats and doubles whose little-endian bytes are `bytes`.
std::vector<double> floatsOf(const std::vector<unsigned char>& bytes) {
    std::vector<double> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        float f;
        std::memcpy(&f, &bytes[4 * i], 4);
        values[i] = f;
    }
    return values;
}

std::vector<double> doublesOf(const std::vector<unsigned char>& bytes) {
    std::vector<double> values(bytes.size() / 8);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), 8 * values.size());
    return values;
}

std::vector<double> decoded(const std::string& text, const Config& c) {
    std::vector<double> result;
    BinaryDataEncoder(c).decode(text, result);
    return result;
}

// Compares bit patterns, so that NaNs and signed zeros count.
void expectSameBits(const std::vector<double>& actual, const std::vector<double>& expected,
                    const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    if (!actual.empty()) {
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), 8 * actual.size()), 0) << what;
    }
}

TEST(BinaryDataEncoder, DefaultsAre64BitLittleEndianUncompressed) {
    BinaryDataEncoder encoder;
    EXPECT_EQ(encoder.config().precision, BinaryDataEncoder::Precision_64);
    EXPECT_EQ(encoder.config().byteOrder, BinaryDataEncoder::ByteOrder_LittleEndian);
    EXPECT_EQ(encoder.config().compression, BinaryDataEncoder::Compression_None);
    std::vector<double> result;
    encoder.decode("AAAAAAAA8D8=", result);  // 00 00 00 00 00 00 F0 3F
    EXPECT_EQ(result, std::vector<double>{1.0});
}

// Hand-derived bytes for the table rules of the base64 step.
TEST(BinaryDataEncoder, Base64TableRules) {
    struct Case {
        const char* what;
        std::string text;
        Config config;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"big-endian float 3F800000", "P4AAAA==",
         config(BinaryDataEncoder::Precision_32, BinaryDataEncoder::ByteOrder_BigEndian), {1.0}},
        {"the same bytes read little-endian are subnormal", "P4AAAA==", kFloat,
         floatsOf({0x3F, 0x80, 0x00, 0x00})},
        {"big-endian double 3FF0000000000000", "P/AAAAAAAAA=",
         config(BinaryDataEncoder::Precision_64, BinaryDataEncoder::ByteOrder_BigEndian), {1.0}},
        {"12 bytes as floats", "AACAPwAAAEAAAEBA", kFloat, {1.0, 2.0, 3.0}},
        {"padding only decodes to nothing", "====", kDouble, {}},
        {"padding only, zlib configured", "====", kDoubleZlib, {}},
        {"padding split across groups", "AAAAAAAA8D8\n=\n", kDouble, {1.0}},
        {"a zlib stream of nothing is an empty array", base64(zlibCompress({})), kDoubleZlib, {}},
    };
    for (const Case& c : cases) expectSameBits(decoded(c.text, c.config), c.expected, c.what);
}

std::string hexByte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

std::string invalidCharacter(unsigned char c, std::size_t at) {
    return "[base64::decode()] Invalid character " + hexByte(c) + " at position " + std::to_string(at) + ".";
}

std::string followsPadding(unsigned char c, std::size_t at) {
    return "[base64::decode()] Character " + hexByte(c) + " at position " + std::to_string(at) + " follows padding.";
}

std::string partialGroup(std::size_t significant) {
    return "[base64::decode()] " + std::to_string(significant) +
           " characters besides white space: not a whole number of groups of four.";
}

// The rules of the base64 step, one character at a time: XML white space skipped, groups
// of four from the start, alphabet characters by value, "=" as padding and only at the
// end, every other byte an error, and so is a last group short of four. Gives the bytes,
// or the error message.
struct ByteRules {
    std::vector<unsigned char> bytes;
    std::string error;
};

ByteRules byteRuleDecode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string significant;
    bool padded = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=')
            padded = true;
        else if (alphabet.find(static_cast<char>(c)) == std::string::npos)
            return {{}, invalidCharacter(c, i)};
        else if (padded)
            return {{}, followsPadding(c, i)};
        significant += static_cast<char>(c);
    }
    if (significant.size() % 4) return {{}, partialGroup(significant.size())};
    std::vector<unsigned char> out;
    for (std::size_t g = 0; g < significant.size(); g += 4) {
        std::uint32_t acc = 0;
        std::size_t pads = 0;
        for (std::size_t i = 0; i < 4 && g + i < significant.size(); ++i) {
            const char c = significant[g + i];
            if (c == '=')
                ++pads;
            else
                acc |= static_cast<std::uint32_t>(alphabet.find(c)) << (18 - 6 * i);
        }
        const unsigned char bytes[3] = {static_cast<unsigned char>(acc >> 16),
                                        static_cast<unsigned char>(acc >> 8),
                                        static_cast<unsigned char>(acc)};
        out.insert(out.end(), bytes, bytes + (pads >= 3 ? 0 : 3 - pads));
    }
    return {out, ""};
}

// Long texts (where whole blocks of characters are decoded at once) with one byte that is
// not in the alphabet, or every alphabet character, at each position of a block in the
// middle and of the last blocks and short groups: the result must follow the byte rules
// wherever the block decoding stops and resumes, into an empty result and a filled one.
TEST(BinaryDataEncoder, LongTextsFollowTheByteRules) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937_64 rng(7);
    std::string base;
    for (int i = 0; i < 160; ++i) base += alphabet[rng() % 64];
    std::vector<std::string> texts;
    // Bytes next to the alphabet's ranges, padding, white space and bytes above 0x7F.
    for (char odd : std::string("=\n\r\t @[`{:.-_*,\0\x7f\x80\xbf\xff\v\f", 22)) {
        for (std::size_t at = 40; at < 80; ++at) {
            std::string t = base;
            t[at] = odd;
            texts.push_back(t);
            texts.push_back(base.substr(0, at) + odd + base.substr(at));
        }
        for (std::size_t at = 120; at <= base.size(); ++at) {
            std::string t = base.substr(0, at) + odd + base.substr(at);
            texts.push_back(t);
            texts.push_back(t + "=");
            t[at - 1] = odd;
            texts.push_back(t.substr(0, at));
        }
    }
    for (std::size_t shift = 0; shift < 64; ++shift)
        texts.push_back(alphabet.substr(shift) + alphabet.substr(0, shift) + base);
    std::string wrapped;  // a line break every 76 characters
    for (std::size_t i = 0; i < base.size(); i += 76) wrapped += base.substr(i, 76) + "\n";
    texts.push_back(wrapped + wrapped);
    for (std::size_t cut = 100; cut < 136; ++cut) texts.push_back(base.substr(0, cut));

    for (const std::string& text : texts) {
        const ByteRules expected = byteRuleDecode(text);
        for (const std::vector<double>& before : {std::vector<double>{}, std::vector<double>{7.0}}) {
            std::vector<double> result = before;
            if (!expected.error.empty()) {
                EXPECT_EQ(runtimeErrorOf([&] { BinaryDataEncoder(kDouble).decode(text, result); }), expected.error);
                EXPECT_EQ(result, before);
            } else if (expected.bytes.size() % 8 != 0) {
                EXPECT_THROW(BinaryDataEncoder(kDouble).decode(text, result), std::runtime_error) << text;
                EXPECT_EQ(result, before);
            } else {
                BinaryDataEncoder(kDouble).decode(text, result);
                expectSameBits(result, doublesOf(expected.bytes), text);
            }
        }
    }
}

// Text wrapped the ways XML and writers wrap it decodes to the same values as unwrapped.
TEST(BinaryDataEncoder, WrappedTextDecodesLikeUnwrapped) {
    auto wrap = [](const std::string& text, std::size_t every, const std::string& lineBreak) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); i += every) out += text.substr(i, every) + lineBreak;
        return out;
    };
    // White space before each "=" and after it.
    auto spacedPadding = [](const std::string& text, const std::string& before, const std::string& after) {
        std::string out;
        for (char c : text) out += c == '=' ? before + c + after : std::string(1, c);
        return out;
    };
    std::mt19937_64 rng(11);
    // 800 bytes end in one "=", 808 bytes in two.
    for (std::size_t count : {100u, 101u}) {
        std::vector<unsigned char> bytes(8 * count);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
        for (const Config& c : {kDouble, kDoubleZlib}) {
            const bool zlib = c.compression == BinaryDataEncoder::Compression_Zlib;
            const std::vector<unsigned char> encoded = zlib ? zlibCompress(bytes) : bytes;
            const std::string text = base64(encoded);
            const std::vector<double> expected = decoded(text, c);
            ASSERT_EQ(expected.size(), count);
            struct Case {
                const char* what;
                std::string text;
            };
            const std::vector<Case> cases = {
                {"line feed every 76", wrap(text, 76, "\n")},
                {"CRLF every 64", wrap(text, 64, "\r\n")},
                {"tab every 4", wrap(text, 4, "\t")},
                {"blanks and line breaks around", "\n    " + text + "\n  \t"},
                {"a line break after the padding only", text + "\n"},
                {"a blank inside every quartet", wrap(text, 2, " ")},
                {"a blank after every character", wrap(text, 1, " ")},
                {"line breaks around the padding", spacedPadding(text, "\r\n", "\r\n")},
                {"blanks between the padding characters", spacedPadding(text, " ", "\t")},
            };
            for (const Case& w : cases)
                expectSameBits(decoded(w.text, c), expected,
                               std::string(w.what) + (zlib ? ", zlib" : "") + ", " + std::to_string(count));
        }
    }
}

// One character of a sound text turned into a blank or a line break, dropped, or one
// added: the count of the others is no multiple of four, and the text is refused instead
// of decoding to shifted bits. Arrays whose text ends in no, one and two "=", in every
// place of the text (the padding included), plain and zlib.
TEST(BinaryDataEncoder, ACharacterBlankedLostOrAddedIsRefused) {
    std::mt19937_64 rng(5);
    for (std::size_t count : {3u, 4u, 5u}) {  // 24, 32, 40 bytes: "", "=", "==" at the end
        std::vector<unsigned char> bytes(8 * count);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
        for (const Config& c : {kDouble, kFloat, kDoubleZlib}) {
            const bool zlib = c.compression == BinaryDataEncoder::Compression_Zlib;
            const std::string text = base64(zlib ? zlibCompress(bytes) : bytes);
            ASSERT_EQ(text.size() % 4, 0u);
            const std::string lost = partialGroup(text.size() - 1);
            for (std::size_t at = 0; at < text.size(); ++at) {
                struct Case {
                    std::string what;
                    std::string text;
                    std::string error;
                };
                std::vector<Case> cases;
                for (char white : {' ', '\n', '\t', '\r'}) {
                    std::string blanked = text;
                    blanked[at] = white;
                    cases.push_back({"blanked with " + hexByte(static_cast<unsigned char>(white)), blanked, lost});
                }
                cases.push_back({"dropped", text.substr(0, at) + text.substr(at + 1), lost});
                // An added character before the padding; after it, that is the error.
                const bool padded = text.find('=') < at;
                cases.push_back({"added", text.substr(0, at) + "Q" + text.substr(at),
                                 padded ? followsPadding('Q', at) : partialGroup(text.size() + 1)});
                for (const Case& k : cases) {
                    SCOPED_TRACE(k.what + " at " + std::to_string(at) + " of " + text + (zlib ? ", zlib" : ""));
                    std::vector<double> result = {7.0};
                    EXPECT_EQ(runtimeErrorOf([&] { BinaryDataEncoder(c).decode(k.text, result); }), k.error);
                    EXPECT_EQ(result, std::vector<double>{7.0});
                }
            }
        }
    }
}

// The padded forms writers produce, with XML white space anywhere, still decode.
TEST(BinaryDataEncoder, PaddedFormsStillDecode) {
    struct Case {
        const char* what;
        std::string text;
        Config config;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"two pads", "AACAPw==", kFloat, {1.0}},
        {"one pad", "AACAPwAAAEA=", kFloat, {1.0, 2.0}},
        {"no pad", "AACAPwAAAEAAAEBA", kFloat, {1.0, 2.0, 3.0}},
        {"a blank inside a group", "AACA Pw==", kFloat, {1.0}},
        {"CRLF between the pads", "AACAPw=\r\n=", kFloat, {1.0}},
        {"tab before the pad", "AACAPwAAAEA\t=", kFloat, {1.0, 2.0}},
        {"a line break in every group", "AA\nCA\nPw\nAA\nAE\nA=", kFloat, {1.0, 2.0}},
        {"one pad, 64-bit", "AAAAAAAA8D8=", kDouble, {1.0}},
    };
    for (const Case& c : cases) expectSameBits(decoded(c.text, c.config), c.expected, c.what);
}

// Bytes outside the alphabet and padding before the end raise, naming the byte and its
// position, and leave the result alone.
TEST(BinaryDataEncoder, ForeignCharactersAndEarlyPaddingRaise) {
    const std::string one = "AAAAAAAA8D8=";  // 1.0
    struct Case {
        const char* what;
        std::string text;
        Config config;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"exclamation mark", "AAAAAAAA!8D8=", kDouble, invalidCharacter('!', 8)},
        {"NUL", std::string("AAAA\0AAAA8D8=", 13), kDouble, invalidCharacter(0, 4)},
        {"URL-safe minus", "AAAAAAAA8D-=", kDouble, invalidCharacter('-', 10)},
        {"URL-safe underscore", "_AAAAAAA8D8=", kDouble, invalidCharacter('_', 0)},
        {"vertical tab is no XML white space", "AAAAAAAA8D8=\v", kDouble, invalidCharacter('\v', 12)},
        {"form feed", "\fAAAAAAAA8D8=", kDouble, invalidCharacter('\f', 0)},
        {"byte above 0x7F", "AAAAAAAA8D8\xff", kDouble, invalidCharacter(0xFF, 11)},
        {"a period in zlib text", "eJwDAAAAAAE." , kDoubleZlib, invalidCharacter('.', 11)},
        {"padding in the middle of a group", "A=//A=//", kFloat, followsPadding('/', 2)},
        {"two padded texts one after the other", "AAAAAA==AAAAAA==", kDouble, followsPadding('A', 8)},
        {"text after padding and a line break", one + "\nAAAA", kDouble, followsPadding('A', 13)},
    };
    for (const Case& c : cases) {
        std::vector<double> result = {7.0};
        EXPECT_EQ(runtimeErrorOf([&] { BinaryDataEncoder(c.config).decode(c.text, result); }), c.error) << c.what;
        EXPECT_EQ(result, std::vector<double>{7.0}) << c.what;
    }
}

TEST(BinaryDataEncoder, EmptyTextLeavesResultAlone) {
    for (const Config& c : {kDouble, kFloat, kDoubleZlib}) {
        std::vector<double> result = {1.5, 2.5};
        BinaryDataEncoder(c).decode("", result);
        EXPECT_EQ(result, (std::vector<double>{1.5, 2.5}));
    }
}

TEST(BinaryDataEncoder, ErrorsLeaveResultAlone) {
    const std::string badCount = "[BinaryDataEncoder::copyBuffer()] Bad byteCount.";
    std::vector<unsigned char> twelve = {0, 0, 128, 63, 0, 0, 0, 64, 0, 0, 64, 64};
    struct Case {
        const char* what;
        std::string text;
        Config config;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"12 bytes as doubles", base64(twelve), kDouble, badCount},
        {"6 bytes as floats", "AAAAAAAA", kFloat, badCount},
        {"12 inflated bytes as doubles", base64(zlibCompress(twelve)), kDoubleZlib, badCount},
        {"a foreign byte in zlib text", base64(zlibCompress(twelve)) + "*", kDoubleZlib,
         invalidCharacter('*', base64(zlibCompress(twelve)).size())},
    };
    for (const Case& c : cases) {
        std::vector<double> result = {7.0};
        EXPECT_EQ(runtimeErrorOf([&] { BinaryDataEncoder(c.config).decode(c.text, result); }), c.error) << c.what;
        EXPECT_EQ(result, std::vector<double>{7.0}) << c.what;
    }
    // The same twelve bytes are fine as floats.
    EXPECT_EQ(decoded(base64(twelve), kFloat), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(BinaryDataEncoder, BrokenZlibStreamFailsCleanly) {
    std::vector<unsigned char> bytes(800);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> packed = zlibCompress(bytes);

    std::vector<double> result = {7.0};
    // Not a zlib header at all: the filter's own error passes through.
    EXPECT_THROW(BinaryDataEncoder(kDoubleZlib).decode(base64({1, 2, 3, 4, 5, 6}), result),
                 std::ios_base::failure);
    EXPECT_EQ(result, std::vector<double>{7.0});
    // A flipped byte in the deflate data.
    std::vector<unsigned char> corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    EXPECT_ANY_THROW(BinaryDataEncoder(kDoubleZlib).decode(base64(corrupt), result));
    EXPECT_EQ(result, std::vector<double>{7.0});
    // A stream cut short gives an error or fewer values, never more.
    for (std::size_t cut : {1, 4, 20}) {
        std::vector<unsigned char> truncated(packed.begin(), packed.end() - cut);
        std::vector<double> out;
        try {
            BinaryDataEncoder(kDoubleZlib).decode(base64(truncated), out);
            EXPECT_LE(out.size(), 100u) << cut;
        } catch (const std::exception&) {
        }
    }
    // Bytes after the end of the zlib stream are ignored.
    std::vector<unsigned char> trailing = packed;
    trailing.insert(trailing.end(), {9, 9, 9});
    expectSameBits(decoded(base64(trailing), kDoubleZlib), doublesOf(bytes), "trailing bytes");
}

// Random arrays of every length up to a few groups, in every configuration (floats and
// two's complement integers of both widths), against an independent encoder: covers the
// whole-group fast paths and every tail shape.
TEST(BinaryDataEncoder, RoundTripsEveryConfiguration) {
    std::mt19937_64 rng(42);
    for (int precision = 0; precision < 4; ++precision) {
        for (int order = 0; order < 2; ++order) {
            for (int compression = 0; compression < 2; ++compression) {
                Config c = config(static_cast<BinaryDataEncoder::Precision>(precision),
                                  static_cast<BinaryDataEncoder::ByteOrder>(order),
                                  static_cast<BinaryDataEncoder::Compression>(compression));
                const std::size_t width = precision % 2 ? 8 : 4;
                const bool integer = precision >= 2;
                for (std::size_t count = 1; count <= 70; count += (count < 20 ? 1 : 7)) {
                    std::vector<double> expected(count);
                    std::vector<unsigned char> bytes(count * width);
                    for (std::size_t i = 0; i < count; ++i) {
                        std::uint64_t bits = rng();
                        unsigned char* b = &bytes[i * width];
                        if (width == 8) {
                            double d;
                            std::memcpy(&d, &bits, 8);
                            expected[i] = integer ? static_cast<double>(static_cast<std::int64_t>(bits)) : d;
                            std::memcpy(b, &bits, 8);
                        } else {
                            std::uint32_t bits32 = static_cast<std::uint32_t>(bits);
                            float f;
                            std::memcpy(&f, &bits32, 4);
                            expected[i] = integer ? static_cast<double>(static_cast<std::int32_t>(bits32)) : f;
                            std::memcpy(b, &bits32, 4);
                        }
                        if (order) std::reverse(b, b + width);
                    }
                    std::string text = base64(compression ? zlibCompress(bytes) : bytes);
                    std::vector<double> result = {99.0, 98.0};
                    BinaryDataEncoder(c).decode(text, result);
                    expectSameBits(result, expected,
                                   "precision " + std::to_string(precision) + " order " +
                                       std::to_string(order) + " zlib " +
                                       std::to_string(compression) + " count " +
                                       std::to_string(count));
                }
            }
        }
    }
}

TEST(BinaryDataEncoder, LargeZlibArrayInflatesWhole) {
    // Highly compressible: the output is far larger than any guess from the input size.
    std::vector<unsigned char> bytes(8 * 200000, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 8) bytes[i + 7] = 0x3F, bytes[i + 6] = 0xF0;
    std::vector<double> result;
    BinaryDataEncoder(kDoubleZlib).decode(base64(zlibCompress(bytes)), result);
    ASSERT_EQ(result.size(), 200000u);
    EXPECT_EQ(result.front(), 1.0);
    EXPECT_EQ(result.back(), 1.0);
}

TEST(BinaryDataEncoder, CopiesShareTheConfiguration) {
    BinaryDataEncoder a(kFloat);
    BinaryDataEncoder b = a;
    EXPECT_EQ(&a.config(), &b.config());
    EXPECT_EQ(decoded("AACAPw==", b.config()), std::vector<double>{1.0});
}

}  // namespace
