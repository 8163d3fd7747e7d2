// Random-access gzip stream: reads, seeks and position queries on a file.
//
// Input: flags, an operation count, five bytes per operation (kind, 32-bit argument),
// then the payload. Flag bit 0 wraps the payload in gzip here (bits 1-2 both set first
// grow it past one checkpoint spacing, or two with bit 7; bits 3-4 pick the
// compression, bits 5-6 a flush interval that puts block boundaries and empty stored
// blocks everywhere) and checks every result against the payload itself; bit 7 of the
// operation count byte splits the payload into three gzip members (the middle one
// empty), cut where the first argument says. Without flag bit 0 the payload is the
// file as is: any bytes, usually damaged gzip members; then only the invariants are
// checked, and a read or seek may raise the stream's failure about the gzip data (a
// std::runtime_error), which a valid file never does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.hpp"
#include "util/gzip/random_access_compressed_ifstream.hpp"

using kavro::util::random_access_compressed_ifstream;

namespace {

std::string grow(const std::string& payload, std::size_t target) {
    if (payload.empty()) return payload;
    std::string out;
    out.reserve(target + payload.size());
    for (std::uint32_t round = 0; out.size() < target; ++round) {
        out += payload;
        out[out.size() - 1] = static_cast<char>(round * 2654435761u >> 24);  // not a pure repeat
    }
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t opCount = std::min<std::size_t>(data[1] % 33, (size - 2) / 5);
    const std::uint8_t* ops = data + 2;
    std::string payload(reinterpret_cast<const char*>(ops + 5 * opCount), size - 2 - 5 * opCount);

    const bool model = flags & 1;
    std::string file = payload;
    if (model) {
        static const int kLevel[] = {1, 6, 9, 6};
        static const int kStrategy[] = {Z_DEFAULT_STRATEGY, Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY};
        if (((flags >> 1) & 3) == 3) payload = grow(payload, flags & 0x80 ? 2500000 : 1200000);
        const int f = (flags >> 5) & 3;
        auto wrap = [&](const std::string& part) {
            return kavro::fuzz::gzipWrap(part, kLevel[(flags >> 3) & 3], kStrategy[(flags >> 3) & 3],
                                         f ? std::size_t(32) << (3 * f) : 0, f & 1 ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
        };
        if ((data[1] & 0x80) && opCount > 0 && !payload.empty()) {
            std::uint32_t cut;
            std::memcpy(&cut, ops + 1, 4);
            cut %= static_cast<std::uint32_t>(payload.size());
            file = wrap(payload.substr(0, cut)) + wrap(std::string()) + wrap(payload.substr(cut));
        } else {
            file = wrap(payload);
        }
    }
    const std::string path = kavro::fuzz::writeScratch("stream.gz", file);
    random_access_compressed_ifstream is(path);
    const std::int64_t n = static_cast<std::int64_t>(payload.size());
    std::int64_t pos = 0;  // where the model stands
    std::vector<char> buf;

    for (std::size_t k = 0; k < opCount; ++k) {
        const std::uint8_t* op = ops + 5 * k;
        std::uint32_t arg;
        std::memcpy(&arg, op + 1, 4);
        // Targets and lengths mostly near the payload, sometimes anywhere.
        const std::int64_t near = n > 0 ? static_cast<std::int64_t>(arg % (n + 64)) : arg % 64;
        const std::int64_t where = op[0] & 0x80 ? static_cast<std::int32_t>(arg) : near;
        is.clear();
        try {
            switch (op[0] & 7) {
            case 0:    // read, small or large
            case 1: {
                const std::size_t len = op[0] & 1 ? arg % 300000 : arg % 17;
                buf.assign(len, '\0');
                is.read(buf.data(), static_cast<std::streamsize>(len));
                const std::int64_t got = is.gcount();
                check(got >= 0 && static_cast<std::size_t>(got) <= len);
                if (model) {
                    const std::int64_t expected = std::max<std::int64_t>(0, std::min<std::int64_t>(len, n - pos));
                    check(got == expected && (got == 0 || std::memcmp(buf.data(), payload.data() + pos, got) == 0));
                    pos += got;
                }
                break;
            }
            case 2: {  // one character
                const int c = is.get();
                if (model) {
                    check(pos < n ? c == static_cast<unsigned char>(payload[pos]) : c == EOF);
                    if (pos < n) ++pos;
                }
                break;
            }
            case 3:  // seek from the beginning; 0 is the rewind that needs no index
            case 4:  // from the current position
            case 5: {  // from the end
                const int kind = op[0] & 7;
                const std::int64_t off = kind == 3 ? (op[0] & 8 ? 0 : where) : kind == 4 ? where - n / 2 : -where;
                is.seekg(off, kind == 3 ? std::ios_base::beg : kind == 4 ? std::ios_base::cur : std::ios_base::end);
                if (model) {
                    const std::int64_t target = (kind == 3 ? 0 : kind == 4 ? pos : n) + off;
                    check(target < 0 ? is.fail() : !is.fail());
                    if (target >= 0) pos = target;
                }
                break;
            }
            case 6: {  // skip forward
                is.ignore(static_cast<std::streamsize>(near));
                if (model) {
                    check(is.gcount() == std::max<std::int64_t>(0, std::min<std::int64_t>(near, n - pos)));
                    pos += is.gcount();
                }
                break;
            }
            case 7: {  // position
                const std::int64_t at = static_cast<std::int64_t>(is.tellg());
                check(at >= -1);
                if (model) check(at == pos);
                break;
            }
            }
        } catch (const std::runtime_error& e) {
            check(!model && std::strstr(e.what(), "] gzip ") != nullptr);
        }
    }
    return 0;
}
