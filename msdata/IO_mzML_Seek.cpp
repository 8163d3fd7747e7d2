#include "msdata/IO_mzML_Seek.hpp"

#include "util/random_access_compressed_ifstream.hpp"

namespace kavro {
namespace msdata {
namespace IO {

namespace {

// Farthest forward move read over rather than sought. A plain file buffer holds 64 KiB;
// a gzip stream restarts at a checkpoint up to 1 MiB behind the target, half that on
// average, so reading over less is cheaper.
const std::int64_t kPlainSkip = 64 << 10;
const std::int64_t kGzipSkip = 384 << 10;

}  // namespace

void seekTo(std::istream& is, std::int64_t offset) {
    is.clear();
    if (offset >= 0) {
        const std::int64_t current = static_cast<std::int64_t>(is.tellg());
        const auto* file = dynamic_cast<const util::random_access_compressed_ifstream*>(&is);
        const std::int64_t limit =
            file && file->compressionType() == util::random_access_compressed_ifstream::CompressionType_GZIP
                ? kGzipSkip
                : kPlainSkip;
        if (current >= 0 && offset >= current && offset - current <= limit) {
            is.ignore(static_cast<std::streamsize>(offset - current));
            if (is.gcount() == offset - current) return;
            is.clear();  // the stream ended first: let the seek decide
        }
    }
    is.seekg(offset);
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
