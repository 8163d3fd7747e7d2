// The zstd-family encodings of binary peak arrays, written the plain way so that tests
// and benchmarks can make arrays for the decoder: Zstandard frames and the byte shuffle.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>

#include <zstd.h>

namespace kavro {
namespace testsupport {

// One Zstandard frame of `bytes` with its content size recorded, as writers make it.
inline std::string zstdCompress(const std::string& bytes, int level = 3) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t n = ZSTD_compress(&out[0], out.size(), bytes.data(), bytes.size(), level);
    if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress failed");
    out.resize(n);
    return out;
}

// `bytes` as W planes of N bytes, plane i holding byte i of every `width`-byte value.
inline std::string shuffleBytes(const std::string& bytes, std::size_t width) {
    const std::size_t n = bytes.size() / width;
    std::string out(bytes.size(), '\0');
    for (std::size_t i = 0; i < width; ++i)
        for (std::size_t j = 0; j < n; ++j) out[i * n + j] = bytes[j * width + i];
    return out;
}

}  // namespace testsupport
}  // namespace kavro
