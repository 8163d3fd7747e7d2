/*
 * Computes SHA-1 digests incrementally. reset sets the starting state, and update passes bytes
 * through the 64-byte buffer_ into transform, or hands runs of whole blocks to sha1HardwareBlocks
 * when sha1HardwareAvailable reports true. finish pads, appends the bit length, writes the 20-byte
 * digest_ and resets. hashFile feeds a file through update without resetting or finishing, so the
 * call order is update or hashFile, then finish, then report, which formats digest_ as hex or
 * decimal bytes.
 */
#include "util/SHA1.hpp"

#include "util/SHA1Blocks.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kavro {
namespace util {

namespace {

constexpr std::size_t kFileChunk = 8000;

// n is only ever 1, 5 or 30 here; an n of 0 would shift by 32.
inline std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t loadBigEndian(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Lets every early return in hashFile close the file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// digest_ is not touched here, so a report after finish still shows the last digest.
void SHA1::reset() {
    state_[0] = 0x67452301u;
    state_[1] = 0xEFCDAB89u;
    state_[2] = 0x98BADCFEu;
    state_[3] = 0x10325476u;
    state_[4] = 0xC3D2E1F0u;
    bitCount_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void SHA1::transform(const unsigned char* block) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(block + 4 * i);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];

    // The schedule lives in a 16-word ring: w[t] = rotl(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16], 1).
    auto next = [&w](int t) {
        // Slot t&15 still holds w[t-16], and (t+13), (t+8) and (t+2) mod 16 hold w[t-3], w[t-8]
        // and w[t-14]; for t=16 these are slots 13, 8, 2 and 0.
        std::uint32_t v = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = v;
        return v;
    };
    auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t wt) {
        std::uint32_t t = rotl(a, 5) + f + e + k + wt;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    };
#pragma GCC unroll 20
    for (int t = 0; t < 16; ++t) step((b & c) | (~b & d), 0x5A827999u, w[t]);
#pragma GCC unroll 20
    for (int t = 16; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999u, next(t));
#pragma GCC unroll 20
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1u, next(t));
#pragma GCC unroll 20
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, next(t));
#pragma GCC unroll 20
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6u, next(t));

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void SHA1::update(const unsigned char* data, std::size_t count) {
    // Bytes already waiting in buffer_ are counted before count is added; bitCount_ wraps modulo
    // 2^64.
    std::size_t used = static_cast<std::size_t>((bitCount_ >> 3) & 63);
    bitCount_ += static_cast<std::uint64_t>(count) << 3;
    if (used != 0) {
        std::size_t take = 64 - used;
        // The buffer is still not full, so the bytes wait for the next call.
        if (count < take) {
            std::memcpy(buffer_ + used, data, count);
            return;
        }
        std::memcpy(buffer_ + used, data, take);
        transform(buffer_);
        data += take;
        count -= take;
    }
    if (count >= 64 && sha1HardwareAvailable()) {
        const std::size_t blocks = count / 64;
        sha1HardwareBlocks(state_, data, blocks);
        data += blocks * 64;
        count -= blocks * 64;
    }
    for (; count >= 64; data += 64, count -= 64) transform(data);
    // Fewer than 64 bytes remain; they start the buffer for the next update or finish.
    std::memcpy(buffer_, data, count);
}

bool SHA1::hashFile(const char* filename) {
    if (filename == nullptr) return false;
    // "e": close-on-exec, so that no child process a host starts inherits the file.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filename, "rbe"));
    if (!file) return false;
    if (fseeko(file.get(), 0, SEEK_END) != 0) return false;
    std::int64_t length = ftello(file.get());
    if (length < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) return false;

    unsigned char chunk[kFileChunk];
    // A 20000-byte file is read as two 8000-byte chunks followed by a 4000-byte rest.
    for (std::int64_t n = length / static_cast<std::int64_t>(kFileChunk); n > 0; --n) {
        // A file that shrank after its length was taken gives a short read and false, with part of
        // it already hashed.
        if (std::fread(chunk, 1, kFileChunk, file.get()) != kFileChunk) return false;
        update(chunk, kFileChunk);
    }
    std::size_t rest = static_cast<std::size_t>(length % static_cast<std::int64_t>(kFileChunk));
    if (rest != 0) {
        if (std::fread(chunk, 1, rest, file.get()) != rest) return false;
        update(chunk, rest);
    }
    return true;
}

void SHA1::finish() {
    unsigned char lengthBytes[8];
    // The length is taken before padding, because the update calls below also raise bitCount_.
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(bitCount_ >> (56 - 8 * i));
    static const unsigned char padding[64] = {0x80};
    std::size_t used = static_cast<std::size_t>((bitCount_ >> 3) & 63);
    // With used=0, 56 pad bytes plus 8 length bytes make one block; with used=60, 60 pad bytes
    // plus 8 make 128 bytes in total.
    update(padding, used < 56 ? 56 - used : 120 - used);
    update(lengthBytes, 8);
    for (int i = 0; i < 20; ++i)
        digest_[i] = static_cast<unsigned char>(state_[i >> 2] >> (24 - 8 * (i & 3)));
    reset();
}

std::string SHA1::report(int reportType) const {
    const char* first;
    const char* further;
    if (reportType == ReportType_Hex) {
        first = "%02X";
        further = " %02X";
    } else if (reportType == ReportType_Digit) {
        first = "%u";
        further = " %u";
    } else {
        // Any other type gives this text instead of a digest.
        return "Error: Unknown report type!";
    }
    std::string text;
    char piece[8];
    for (int i = 0; i < 20; ++i) {
        // Hex output is 20 two-digit bytes separated by spaces, 59 characters in all.
        int n = std::snprintf(piece, sizeof piece, i == 0 ? first : further, unsigned(digest_[i]));
        text.append(piece, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace util
}  // namespace kavro
