#include "msdata/codec/Base64.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KAVRO_BASE64_SSSE3 1  // block decoders for SSSE3 and AVX2, chosen at run time
#endif

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the base64 decoder assumes a little-endian host"
#endif

#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint32_t kPad = 0x80000000u;    // marks "=" in the shifted tables
constexpr std::uint32_t kOther = 0x40000000u;  // marks white space and foreign bytes there
constexpr std::uint32_t kSpecial = kPad | kOther;

// What a byte is to the decoder.
enum Kind : unsigned char { kAlpha = 0, kWhite = 1, kPadding = 2, kForeign = 3 };

struct Base64Tables {
    // Position 0..63 of each alphabet character at its code; 0 for every other byte.
    unsigned char value[256];
    Kind kind[256];
    // value << 18, << 12, << 6, << 0 for the four places of a group; "=" is kPad, any
    // other byte outside the alphabet kOther.
    std::uint32_t shifted[4][256];
};

constexpr Base64Tables makeBase64Tables() {
    Base64Tables t{};
    for (unsigned c = 0; c < 256; ++c) t.kind[c] = kForeign;
    for (unsigned v = 0; v < 64; ++v) {
        t.value[static_cast<unsigned char>(kAlphabet[v])] = static_cast<unsigned char>(v);
        t.kind[static_cast<unsigned char>(kAlphabet[v])] = kAlpha;
    }
    for (char c : {' ', '\t', '\r', '\n'}) t.kind[static_cast<unsigned char>(c)] = kWhite;
    t.kind[static_cast<unsigned char>('=')] = kPadding;
    for (unsigned place = 0; place < 4; ++place)
        for (unsigned c = 0; c < 256; ++c)
            t.shifted[place][c] = t.kind[c] == kAlpha     ? std::uint32_t(t.value[c]) << (18 - 6 * place)
                                  : t.kind[c] == kPadding ? kPad
                                                          : kOther;
    return t;
}

// Constant data, complete before any code runs: nothing to build or guard at run time.
constexpr Base64Tables kBase64 = makeBase64Tables();

std::string byteAt(unsigned char c, std::size_t position) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15] + " at position " + std::to_string(position);
}

[[noreturn]] void invalidCharacter(unsigned char c, std::size_t position) {
    throw util::array_data_error(util::array_data_error::Fault::Base64, "[base64::decode()] Invalid character " + byteAt(c, position) + ".");
}

[[noreturn]] void followsPadding(unsigned char c, std::size_t position) {
    throw util::array_data_error(util::array_data_error::Fault::Base64, "[base64::decode()] Character " + byteAt(c, position) + " follows padding.");
}

// A character lost or added (one turned into a blank or a line break, say) leaves a
// count that no encoder writes; decoding it would shift every later bit.
[[noreturn]] void partialGroup(std::size_t significant) {
    throw util::array_data_error(util::array_data_error::Fault::Base64, "[base64::decode()] " + std::to_string(significant) +
                                     " characters besides white space: not a whole number of groups of four.");
}

#ifdef KAVRO_BASE64_SSSE3
// Nibble tables of the block decoders: a byte is outside the alphabet exactly when the
// entry of its low nibble and that of its high nibble share a bit.
#define KAVRO_BASE64_LUT_LOW \
    0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A
#define KAVRO_BASE64_LUT_HIGH \
    0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10

// Index of the first block of 32 bytes at or after `i` that holds a byte outside the
// alphabet, or where fewer than 32 bytes are left.
__attribute__((target("avx2"))) std::size_t skipAlphabetAvx2(const unsigned char* text, std::size_t i,
                                                             std::size_t n) {
    const __m256i lutLow = _mm256_setr_epi8(KAVRO_BASE64_LUT_LOW, KAVRO_BASE64_LUT_LOW);
    const __m256i lutHigh = _mm256_setr_epi8(KAVRO_BASE64_LUT_HIGH, KAVRO_BASE64_LUT_HIGH);
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    for (; n - i >= 32; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i high = _mm256_shuffle_epi8(lutHigh, _mm256_and_si256(_mm256_srli_epi32(block, 4), mask2F));
        const __m256i low = _mm256_shuffle_epi8(lutLow, _mm256_and_si256(block, mask2F));
        if (!_mm256_testz_si256(low, high)) break;
    }
    return i;
}

// The same over blocks of 16 bytes.
__attribute__((target("ssse3"))) std::size_t skipAlphabetSsse3(const unsigned char* text, std::size_t i,
                                                               std::size_t n) {
    const __m128i lutLow = _mm_setr_epi8(KAVRO_BASE64_LUT_LOW);
    const __m128i lutHigh = _mm_setr_epi8(KAVRO_BASE64_LUT_HIGH);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    for (; n - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i high = _mm_shuffle_epi8(lutHigh, _mm_and_si128(_mm_srli_epi32(block, 4), mask2F));
        const __m128i low = _mm_shuffle_epi8(lutLow, _mm_and_si128(block, mask2F));
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(low, high), _mm_setzero_si128())) != 0) break;
    }
    return i;
}

enum class BlockDecoder { None, Ssse3, Avx2 };

BlockDecoder blockDecoder() {
    static const BlockDecoder best = __builtin_cpu_supports("avx2")    ? BlockDecoder::Avx2
                                     : __builtin_cpu_supports("ssse3") ? BlockDecoder::Ssse3
                                                                       : BlockDecoder::None;
    return best;
}
#endif

// White space and padding met while checking a text.
struct Counts {
    std::size_t white = 0;
    std::size_t pads = 0;
};

// Checks text[from, to) byte by byte, counting white space and padding.
void checkBytes(const unsigned char* text, std::size_t from, std::size_t to, Counts& counts) {
    for (std::size_t i = from; i < to; ++i) {
        switch (kBase64.kind[text[i]]) {
        case kAlpha:
            if (counts.pads) followsPadding(text[i], i);
            break;
        case kWhite: ++counts.white; break;
        case kPadding: ++counts.pads; break;
        case kForeign: invalidCharacter(text[i], i);
        }
    }
}

// Bytes the significant characters (white space aside) of a text decode to when the
// last `pads` of them are "=": each group the padding reaches yields one byte less per
// "=", at most three less.
std::size_t sizeOf(std::size_t significant, std::size_t pads) {
    std::size_t size = (significant + 3) / 4 * 3;
    for (std::size_t p = significant - pads; p < significant;) {
        const std::size_t groupEnd = std::min(significant, (p / 4 + 1) * 4);
        size -= std::min<std::size_t>(groupEnd - p, 3);
        p = groupEnd;
    }
    return size;
}

// Number of "=" that end the text.
std::size_t trailingPads(const char* text, std::size_t n) {
    std::size_t pads = 0;
    while (pads < n && text[n - 1 - pads] == '=') ++pads;
    return pads;
}

}  // namespace

std::size_t decodedSize(const char* chars, std::size_t n) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(chars);
    Counts counts;
    std::size_t i = 0;
#ifdef KAVRO_BASE64_SSSE3
    const BlockDecoder decoder = blockDecoder();
#endif
    while (i < n) {
        // Runs of alphabet characters by block; the block that stops a run, and all that
        // follows padding, byte by byte.
#ifdef KAVRO_BASE64_SSSE3
        if (!counts.pads) {
            if (decoder == BlockDecoder::Avx2) i = skipAlphabetAvx2(text, i, n);
            if (decoder != BlockDecoder::None) i = skipAlphabetSsse3(text, i, n);
        }
#endif
        const std::size_t to = n - i > 32 ? i + 32 : n;
        checkBytes(text, i, to, counts);
        i = to;
    }
    const std::size_t significant = n - counts.white;
    if (significant % 4) partialGroup(significant);
    return sizeOf(significant, counts.pads);
}

std::size_t cleanSize(const char* text, std::size_t n) { return sizeOf(n, trailingPads(text, n)); }

namespace {

// Decodes the next group of four significant characters the careful way: skips white
// space, throws on foreign bytes and on any character after padding (`padded` records
// padding across groups). Writes at most `room` bytes; returns the bytes written.
std::size_t decodeGroup(const unsigned char*& in, const unsigned char* begin, const unsigned char* end,
                        unsigned char* out, std::size_t room, bool& padded) {
    std::uint32_t acc = 0;
    unsigned count = 0, pads = 0;
    for (; in < end && count < 4; ++in) {
        const unsigned char c = *in;
        switch (kBase64.kind[c]) {
        case kWhite: continue;
        case kForeign: invalidCharacter(c, static_cast<std::size_t>(in - begin));
        case kPadding:
            ++pads;
            padded = true;
            break;
        case kAlpha:
            if (padded) followsPadding(c, static_cast<std::size_t>(in - begin));
            acc |= std::uint32_t(kBase64.value[c]) << (18 - 6 * count);
            break;
        }
        ++count;
    }
    if (count == 0) return 0;
    const std::size_t yield = std::min<std::size_t>(pads >= 3 ? 0 : 3 - pads, room);
    const unsigned char bytes[3] = {static_cast<unsigned char>(acc >> 16), static_cast<unsigned char>(acc >> 8),
                                    static_cast<unsigned char>(acc)};
    std::memcpy(out, bytes, yield);
    return yield;
}

#ifdef KAVRO_BASE64_SSSE3
// Decodes blocks of 16 characters (four groups, twelve bytes) with SSSE3 while the next
// block holds alphabet characters only and the output has room for a 16-byte store; stops
// at the first block with anything else ("=", blanks, foreign bytes), which the byte-table
// code then takes, so the result is the same as that code's.
//
// Each character is classified by two nibble lookups: the table of its low nibble and the
// table of its high nibble share a bit exactly when the character is outside the alphabet.
// A third lookup, by high nibble ("/" moved one row down), gives the offset that turns the
// character into its 6-bit value. Multiply-adds then pack four 6-bit values into three
// bytes per 32-bit lane, and a shuffle puts the bytes in order.
__attribute__((target("ssse3"))) void decodeBlocksSsse3(const unsigned char*& inRef, const unsigned char* end,
                                                       unsigned char*& outRef, unsigned char* outEnd) {
    const __m128i lutLow = _mm_setr_epi8(KAVRO_BASE64_LUT_LOW);
    const __m128i lutHigh = _mm_setr_epi8(KAVRO_BASE64_LUT_HIGH);
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    const __m128i mergePairs = _mm_set1_epi32(0x01400140);
    const __m128i mergeQuads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const unsigned char* in = inRef;
    unsigned char* out = outRef;
    while (end - in >= 16 && outEnd - out >= 16) {
        __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i highNibbles = _mm_and_si128(_mm_srli_epi32(text, 4), mask2F);
        const __m128i high = _mm_shuffle_epi8(lutHigh, highNibbles);
        const __m128i low = _mm_shuffle_epi8(lutLow, _mm_and_si128(text, mask2F));
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(low, high), _mm_setzero_si128())) != 0) break;
        const __m128i isSlash = _mm_cmpeq_epi8(text, mask2F);
        const __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(isSlash, highNibbles));
        text = _mm_add_epi8(text, roll);
        const __m128i pairs = _mm_maddubs_epi16(text, mergePairs);
        const __m128i quads = _mm_madd_epi16(pairs, mergeQuads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(quads, order));
        in += 16;
        out += 12;
    }
    inRef = in;
    outRef = out;
}

// The same with AVX2 over 32 characters (24 bytes, stored as 32) per step. Shuffles stay
// within 128-bit lanes, so each lane packs its own twelve bytes and a lane-crossing
// permutation closes the gap between them.
__attribute__((target("avx2"))) void decodeBlocksAvx2(const unsigned char*& inRef, const unsigned char* end,
                                                     unsigned char*& outRef, unsigned char* outEnd) {
    const __m256i lutLow = _mm256_setr_epi8(KAVRO_BASE64_LUT_LOW, KAVRO_BASE64_LUT_LOW);
    const __m256i lutHigh = _mm256_setr_epi8(KAVRO_BASE64_LUT_HIGH, KAVRO_BASE64_LUT_HIGH);
    const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19,
                                             4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    const __m256i mergePairs = _mm256_set1_epi32(0x01400140);
    const __m256i mergeQuads = _mm256_set1_epi32(0x00011000);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                           4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const unsigned char* in = inRef;
    unsigned char* out = outRef;
    while (end - in >= 32 && outEnd - out >= 32) {
        __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask2F);
        const __m256i high = _mm256_shuffle_epi8(lutHigh, highNibbles);
        const __m256i low = _mm256_shuffle_epi8(lutLow, _mm256_and_si256(text, mask2F));
        if (!_mm256_testz_si256(low, high)) break;
        const __m256i isSlash = _mm256_cmpeq_epi8(text, mask2F);
        const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(isSlash, highNibbles));
        text = _mm256_add_epi8(text, roll);
        const __m256i pairs = _mm256_maddubs_epi16(text, mergePairs);
        const __m256i quads = _mm256_madd_epi16(pairs, mergeQuads);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
        in += 32;
        out += 24;
    }
    inRef = in;
    outRef = out;
}

#endif

}  // namespace

bool decodeClean(const char* text, std::size_t n, unsigned char* out, std::size_t size) {
    if (n % 4) return false;  // decodedSize() names the fault
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const alphaEnd = begin + (n - trailingPads(text, n));
    const unsigned char* in = begin;
    // Whole groups of alphabet characters: by block, then two groups and one group per
    // step; the first character of any other kind ends the pass.
    const unsigned char* const end = begin + (alphaEnd - begin) / 4 * 4;
    unsigned char* const outEnd = out + size;
    const auto& T = kBase64.shifted;
#ifdef KAVRO_BASE64_SSSE3
    // AVX2 takes the long runs, SSSE3 the 16 to 31 characters after them.
    const BlockDecoder decoder = blockDecoder();
    if (decoder == BlockDecoder::Avx2) decodeBlocksAvx2(in, end, out, outEnd);
    if (decoder != BlockDecoder::None) decodeBlocksSsse3(in, end, out, outEnd);
#endif
    for (; end - in >= 8 && outEnd - out >= 8; in += 8, out += 6) {
        const std::uint32_t a = T[0][in[0]] | T[1][in[1]] | T[2][in[2]] | T[3][in[3]];
        const std::uint32_t b = T[0][in[4]] | T[1][in[5]] | T[2][in[6]] | T[3][in[7]];
        if ((a | b) & kSpecial) return false;
        const std::uint64_t bytes = __builtin_bswap64((std::uint64_t(a) << 40) | (std::uint64_t(b) << 16));
        std::memcpy(out, &bytes, 8);
    }
    for (; in < end; in += 4, out += 3) {
        const std::uint32_t a = T[0][in[0]] | T[1][in[1]] | T[2][in[2]] | T[3][in[3]];
        if (a & kSpecial) return false;
        const unsigned char bytes[3] = {static_cast<unsigned char>(a >> 16), static_cast<unsigned char>(a >> 8),
                                        static_cast<unsigned char>(a)};
        std::memcpy(out, bytes, 3);
    }
    // Up to three more alphabet characters, then the padding, in groups that may be short.
    for (const unsigned char* p = in; p < alphaEnd; ++p)
        if (kBase64.kind[*p] != kAlpha) return false;
    bool padded = false;
    while (in < begin + n) out += decodeGroup(in, begin, begin + n, out, static_cast<std::size_t>(outEnd - out), padded);
    return true;
}

void decode(const char* text, std::size_t n, unsigned char* out, std::size_t size) {
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* in = begin;
    const unsigned char* const end = in + n;
    unsigned char* const outEnd = out + size;
    const auto& T = kBase64.shifted;
#ifdef KAVRO_BASE64_SSSE3
    const BlockDecoder decoder = blockDecoder();
    const bool blocks = decoder != BlockDecoder::None;
#else
    const bool blocks = false;
#endif
    bool padded = false;  // after padding only more padding and white space may come
    while (in < end) {
        if (!padded) {
#ifdef KAVRO_BASE64_SSSE3
            // AVX2 takes the long runs, SSSE3 the 16 to 31 characters after them.
            if (decoder == BlockDecoder::Avx2) decodeBlocksAvx2(in, end, out, outEnd);
            if (blocks) decodeBlocksSsse3(in, end, out, outEnd);
#endif
            // Two groups per step while there is room to store eight bytes at once; with
            // the block decoder, only over the block it stopped at.
            const unsigned char* const stepEnd = blocks && end - in > 16 ? in + 16 : end;
            while (stepEnd - in >= 8 && outEnd - out >= 8) {
                std::uint32_t a = T[0][in[0]] | T[1][in[1]] | T[2][in[2]] | T[3][in[3]];
                std::uint32_t b = T[0][in[4]] | T[1][in[5]] | T[2][in[6]] | T[3][in[7]];
                if ((a | b) & kSpecial) break;
                std::uint64_t bytes = __builtin_bswap64((std::uint64_t(a) << 40) | (std::uint64_t(b) << 16));
                std::memcpy(out, &bytes, 8);
                in += 8;
                out += 6;
            }
            if (in == end) break;
            // One group of alphabet characters near the end of the output.
            if (end - in >= 4 && outEnd - out >= 3) {
                std::uint32_t a = T[0][in[0]] | T[1][in[1]] | T[2][in[2]] | T[3][in[3]];
                if (!(a & kSpecial)) {
                    const unsigned char bytes[3] = {static_cast<unsigned char>(a >> 16),
                                                    static_cast<unsigned char>(a >> 8),
                                                    static_cast<unsigned char>(a)};
                    std::memcpy(out, bytes, 3);
                    in += 4;
                    out += 3;
                    continue;
                }
            }
        }
        // A group with white space, padding or a foreign byte, or the short last one.
        out += decodeGroup(in, begin, end, out, static_cast<std::size_t>(outEnd - out), padded);
    }
}

}  // namespace base64
}  // namespace msdata
}  // namespace kavro
