// Files for tests and benchmarks: reading and writing plain and gzip files, scratch
// directories removed with their content, and FIFOs that cannot hang a test.
#pragma once
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace kavro {
namespace testsupport {

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Compression level 6, as the gzip tool writes by default.
inline void writeGzip(const std::string& path, const std::string& bytes) {
    gzFile gz = gzopen(path.c_str(), "wb6");
    if (!gz) throw std::runtime_error("cannot write " + path);
    if (!bytes.empty() && gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size())) {
        gzclose(gz);
        throw std::runtime_error("cannot compress into " + path);
    }
    gzclose(gz);
}

// The whole content of a gzip file.
inline std::string readGzip(const std::string& path) {
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) throw std::runtime_error("cannot read " + path);
    std::string out;
    char chunk[65536];
    int n;
    while ((n = gzread(gz, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    gzclose(gz);
    if (n < 0) throw std::runtime_error("cannot decompress " + path);
    return out;
}

// A fresh directory kavro-<label>-<pid>-<n> under the system's temporary directory,
// removed with its content.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "test") {
        static std::atomic<int> counter(0);
        path_ = std::filesystem::temp_directory_path() /
                ("kavro-" + label + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        writeBytes(file(name), bytes);
        return file(name);
    }
    std::string writeGz(const std::string& name, const std::string& bytes) const {
        writeGzip(file(name), bytes);
        return file(name);
    }

private:
    std::filesystem::path path_;
};

// A FIFO in a scratch directory with a writer standing by: should a reader open it, the
// writer's open returns and it closes at once, so that the reader meets an end of file
// instead of blocking for ever. The writer is released when the FIFO goes out of scope.
class Fifo {
public:
    Fifo(const ScratchDir& dir, const std::string& name) : path_(dir.file(name)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path_);
        writer_ = std::thread([p = path_] {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
    }
    ~Fifo() {
        // A reader end, kept open until the writer is done, lets the writer's open return.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::thread writer_;
};

}  // namespace testsupport
}  // namespace kavro
