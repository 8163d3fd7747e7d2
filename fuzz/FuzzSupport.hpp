// Helpers shared by the fuzz targets: a scratch directory per process, writing an input
// to a named file, gzip wrapping, and the check that a failure is a proper exception.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <zlib.h>

namespace kavro {
namespace fuzz {

// A directory of this process's own, removed at exit.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("kavro-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDir(), ec);
        });
        return d;
    }();
    return dir;
}

// The directory that -write_seed=DIR names among a target's arguments (where it writes a
// seed of its own and exits); empty when none does.
inline std::string seedDirectory(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg.rfind("-write_seed=", 0) == 0) return arg.substr(12);
    }
    return std::string();
}

// Aborts, telling stderr "failure: what", unless ok: a target's answers that must not
// change did.
inline void require(bool ok, const char* failure, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", failure, what);
    std::abort();
}

// Writes bytes to scratchDir()/name and returns the path.
inline std::string writeScratch(const std::string& name, const std::string& bytes) {
    std::string path = (scratchDir() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
    return path;
}

// One gzip member holding `plain`: compression `level` (0-9) and `strategy`, and a
// flush of kind `flush` (Z_SYNC_FLUSH, Z_FULL_FLUSH) after every `flushEvery` input
// bytes when that is not 0, which puts block boundaries (and empty stored blocks)
// where the caller wants them.
inline std::string gzipWrap(const std::string& plain, int level = 6, int strategy = Z_DEFAULT_STRATEGY,
                            std::size_t flushEvery = 0, int flush = Z_SYNC_FLUSH) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, strategy) != Z_OK) std::abort();
    std::string out(deflateBound(&z, plain.size()) + 64 + (flushEvery ? plain.size() / flushEvery * 16 : 0), '\0');
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t done = 0;
    do {
        std::size_t n = flushEvery ? std::min(flushEvery, plain.size() - done) : plain.size() - done;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + done));
        z.avail_in = static_cast<uInt>(n);
        done += n;
        int mode = done == plain.size() ? Z_FINISH : flush;
        if (deflate(&z, mode) == Z_STREAM_ERROR || z.avail_in != 0) std::abort();
    } while (done < plain.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Every failure the library reports must be a std::exception that says something.
inline void expectMessage(const std::exception& e) {
    if (!e.what() || !*e.what()) {
        std::fprintf(stderr, "exception without a message\n");
        std::abort();
    }
}

}  // namespace fuzz
}  // namespace kavro
