#include "util/SHA1Blocks.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KAVRO_SHA1_X86 1
#endif

namespace kavro {
namespace util {

#ifdef KAVRO_SHA1_X86

namespace {

bool detect() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return sse41 && sha;
}

// Four rounds with the round function of group g (0-19); the function number must be an
// immediate.
__attribute__((target("sha,sse4.1"), always_inline)) inline __m128i rounds4(__m128i abcd, __m128i e, int g) {
    switch (g / 5) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

}  // namespace

bool sha1HardwareAvailable() {
    static const bool available = detect();
    return available;
}

__attribute__((target("sha,sse4.1"))) void sha1HardwareBlocks(std::uint32_t state[5], const unsigned char* data,
                                                              std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i msg[4];
        __m128i e[2] = {e0, _mm_setzero_si128()};
        // Group g holds rounds 4g..4g+3 with the message words of msg[g % 4], scheduled
        // ahead: msg1 three groups, the xor two groups and msg2 one group before use.
        // Unrolled whole, so that every index and round function is a constant.
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            const int m = g & 3;
            __m128i& cur = e[g & 1];
            __m128i& other = e[(g + 1) & 1];
            if (g < 4) {
                msg[m] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
                cur = g == 0 ? _mm_add_epi32(cur, msg[m]) : _mm_sha1nexte_epu32(cur, msg[m]);
            } else {
                cur = _mm_sha1nexte_epu32(cur, msg[m]);
            }
            other = abcd;
            if (g >= 3 && g <= 18) msg[(g + 1) & 3] = _mm_sha1msg2_epu32(msg[(g + 1) & 3], msg[m]);
            abcd = rounds4(abcd, cur, g);
            if (g >= 1 && g <= 16) msg[(g + 3) & 3] = _mm_sha1msg1_epu32(msg[(g + 3) & 3], msg[m]);
            if (g >= 2 && g <= 17) msg[(g + 2) & 3] = _mm_xor_si128(msg[(g + 2) & 3], msg[m]);
        }
        e0 = _mm_sha1nexte_epu32(e[0], eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

bool sha1HardwareAvailable() { return false; }

void sha1HardwareBlocks(std::uint32_t*, const unsigned char*, std::size_t) {}

#endif

}  // namespace util
}  // namespace kavro
