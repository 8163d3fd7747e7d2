// Saved gzip index: any bytes as the saved index of a fixed gzip file.
//
// Input: the saved index file. Before it is written where the stream looks for it, the
// gzip file's identity is put into its table and every checksum the index keeps of
// itself is made to match (sealSavedIndex), so that the fuzzer reaches the parser of
// every field, the windows and the decoder, not only the checks in front of them. The
// stream then reads the size, the readers' data, and four places of the content, which
// must be the gzip file's own bytes whatever the index says; a failure is never allowed,
// since the gzip file is whole.
//
// `fuzz_saved_index -write_seed=DIR` writes the file's own saved index to DIR and ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.hpp"
#include "util/gzip/gzip_saved_index.hpp"
#include "util/input_source.hpp"

using namespace kavro;

namespace {

constexpr std::size_t kContent = 2621440;  // two and a half checkpoint spacings

struct Fixture {
    std::string content;
    std::string file;
    std::string indexDir;
    std::string indexFile;
    util::GzipFileIdentity identity;
};

std::string makeContent() {
    std::string text;
    std::uint32_t x = 7;
    char line[96];
    while (text.size() < kContent) {
        x = x * 1664525u + 1013904223u;
        const int n = std::snprintf(line, sizeof line, "<peak mz=\"%u.%04u\" i=\"%u\"/>\n", 100 + (x >> 22),
                                    (x >> 8) % 10000, x % 99991);
        text.append(line, static_cast<std::size_t>(n));
    }
    text.resize(kContent);
    return text;
}

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture made;
        made.content = makeContent();
        made.file = fuzz::writeScratch("data.gz", fuzz::gzipWrap(made.content));
        made.indexDir = (fuzz::scratchDir() / "index").string();
        made.indexFile = util::savedIndexPath(made.indexDir, made.file);
        const int fd = ::open(made.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !util::fileIdentity(fd, made.identity)) std::abort();
        ::close(fd);
        return made;
    }();
    return f;
}

util::gzip_index_options options() {
    util::gzip_index_options o;
    o.savedIndexDir = fixture().indexDir;
    o.readAhead = false;
    return o;
}

std::string readAt(std::istream& in, std::int64_t at, std::size_t n) {
    in.clear();
    in.seekg(at);
    std::string got(n, '\0');
    in.read(&got[0], static_cast<std::streamsize>(n));
    got.resize(static_cast<std::size_t>(in.gcount()));
    return got;
}

void check(bool ok, const char* what) { fuzz::require(ok, "saved index changed what was read", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string seeds = fuzz::seedDirectory(*argc, *argv);
    if (seeds.empty()) return 0;
    const Fixture& f = fixture();
    {
        const std::shared_ptr<util::InputSource> source = util::openInputSource(f.file, options());
        source->keepReaderData("fuzz", "readers' data");
        source->stream()->seekg(0, std::ios_base::end);
    }
    std::ifstream saved(f.indexFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    std::ofstream(seeds + "/own.gzindex", std::ios::binary) << bytes;
    std::exit(bytes.empty() ? 1 : 0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Fixture& f = fixture();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The table's identity is the file's: 64 bytes of head, then size, time and digest.
    if (bytes.size() >= 64 + 48) {
        const std::int64_t id[3] = {f.identity.size, f.identity.modifiedSeconds, f.identity.modifiedNanoseconds};
        std::memcpy(&bytes[64], id, sizeof id);
        std::memcpy(&bytes[64 + sizeof id], f.identity.digest, sizeof f.identity.digest);
    }
    util::sealSavedIndex(bytes);
    std::filesystem::create_directories(f.indexDir);
    {
        std::ofstream out(f.indexFile, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        const std::shared_ptr<util::InputSource> source = util::openInputSource(f.file, options());
        check(source != nullptr, "open");
        std::istream& in = *source->stream();
        source->findReaderData("fuzz");
        in.seekg(0, std::ios_base::end);
        check(in.tellg() == static_cast<std::streamoff>(f.content.size()), "size");
        const std::int64_t n = static_cast<std::int64_t>(f.content.size());
        for (const std::int64_t at : {n - 100, std::int64_t(1500000), std::int64_t(10), std::int64_t(2400000)})
            check(readAt(in, at, 100) == f.content.substr(static_cast<std::size_t>(at), 100), "content");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a whole file failed: %s\n", e.what());
        std::abort();
    }
    return 0;
}
