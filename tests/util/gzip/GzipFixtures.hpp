// Gzip files for the tests of the gzip decoder and stream: text that compresses like
// real data, zlib's deflate in its various shapes, and a deflate stream of one block.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace kavro {
namespace testsupport {
namespace gzipfixtures {

constexpr std::int64_t kMiB = 1048576;

// Deterministic XML-like text with numbers; compresses about as well as real data.
inline std::string makeContent(std::size_t size, std::uint32_t seed = 1) {
    std::string text;
    text.reserve(size + 128);
    std::uint32_t x = seed;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    char line[128];
    int scan = 0;
    while (text.size() < size) {
        if (next() % 50 == 0) {
            int n = std::snprintf(line, sizeof line, "<spectrum index=\"%d\" id=\"scan=%d\">\n", scan, scan + 1);
            ++scan;
            text.append(line, static_cast<std::size_t>(n));
        }
        int n = std::snprintf(line, sizeof line, "  <peak mz=\"%u.%04u\" intensity=\"%u.%02u\"/>\n",
                              100 + next() % 1900, next() % 10000, next() % 100000, next() % 100);
        text.append(line, static_cast<std::size_t>(n));
    }
    text.resize(size);
    return text;
}

struct GzipOptions {
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    int memLevel = 8;
    int flush = Z_NO_FLUSH;      // flush mode applied after every `flushEvery` input bytes
    std::size_t flushEvery = 0;
    bool fullHeader = false;     // name, comment, extra field and header CRC
};

// n bytes of a stream from offset (fewer at its end), or "<seek failed>".
inline std::string readAt(std::istream& in, std::int64_t offset, std::size_t n) {
    in.clear();
    in.seekg(offset);
    if (!in) return "<seek failed>";
    std::string buf(n, '\0');
    in.read(&buf[0], static_cast<std::streamsize>(n));
    buf.resize(static_cast<std::size_t>(in.gcount()));
    return buf;
}

inline std::string gzip(const std::string& data, const GzipOptions& opt = {}) {
    z_stream z{};
    if (deflateInit2(&z, opt.level, Z_DEFLATED, 31, opt.memLevel, opt.strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    gz_header header{};
    std::string extra(300, 'x'), name = "spectra.mzML", comment = "made by the test";
    if (opt.fullHeader) {
        header.extra = reinterpret_cast<Bytef*>(extra.data());
        header.extra_len = static_cast<uInt>(extra.size());
        header.name = reinterpret_cast<Bytef*>(name.data());
        header.comment = reinterpret_cast<Bytef*>(comment.data());
        header.hcrc = 1;
        deflateSetHeader(&z, &header);
    }
    std::string out;
    std::vector<unsigned char> buf(65536);
    std::size_t step = opt.flushEvery ? opt.flushEvery : data.size() + 1;
    std::size_t pos = 0;
    int ret = Z_OK;
    do {
        std::size_t n = std::min(step, data.size() - pos);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
        z.avail_in = static_cast<uInt>(n);
        pos += n;
        int flush = pos == data.size() ? Z_FINISH : opt.flush;
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            ret = deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (ret != Z_STREAM_END);
    deflateEnd(&z);
    return out;
}

// A gzip member of `content` in stored blocks with the digit at or after content offset
// `at` changed in the block while the trailer keeps the CRC of the original: deflate
// data that inflate cleanly into the wrong text, as a flipped bit in transfer leaves them.
inline std::string gzipWithChangedDigit(const std::string& content, std::size_t at) {
    GzipOptions stored;
    stored.level = 0;
    std::string gz = gzip(content, stored);
    at = content.find_first_of("0123456789", at);
    const std::size_t inFile = at == std::string::npos ? at : gz.find(content.substr(at, 64));
    if (inFile == std::string::npos) throw std::runtime_error("no digit to change in the stored blocks");
    gz[inFile] = gz[inFile] == '9' ? '0' : static_cast<char>(gz[inFile] + 1);
    return gz;
}


// One gzip member whose deflate data is a single fixed-code block, however long: the
// content is built here from `size` bytes of text, every 40th step a copy of 258 bytes
// from up to 32 KiB back instead of literals, so that decoding needs the history.
struct OneBlockGzip {
    std::string content;
    std::string file;
};

inline OneBlockGzip oneBlockGzip(std::size_t size, std::uint32_t seed = 5) {
    const std::string text = makeContent(size, seed);
    OneBlockGzip g;
    std::string& out = g.file;
    out.assign("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int n) {  // n bits, least significant first
        bits |= static_cast<std::uint64_t>(value) << count;
        count += n;
        while (count >= 8) {
            out.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    auto code = [&](std::uint32_t value, int n) {  // Huffman codes go most significant first
        for (int i = n - 1; i >= 0; --i) put((value >> i) & 1, 1);
    };
    static const std::uint32_t kDistBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                              33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    put(1, 1);  // final block
    put(1, 2);  // fixed codes
    std::uint32_t x = seed;
    std::size_t i = 0;
    for (int step = 0; i < text.size(); ++step) {
        x = x * 1664525u + 1013904223u;
        if (step % 40 == 39 && g.content.size() >= 32768 + 258) {
            const std::uint32_t dist = 1 + x % 32768;
            code(0xC5, 8);  // length 258: symbol 285
            int c = 29;
            while (kDistBase[c] > dist) --c;
            code(static_cast<std::uint32_t>(c), 5);
            const int extra = c < 4 ? 0 : (c - 2) / 2;
            put(dist - kDistBase[c], extra);
            for (int k = 0; k < 258; ++k) g.content.push_back(g.content[g.content.size() - dist]);
            continue;
        }
        const unsigned char lit = static_cast<unsigned char>(text[i++]);
        if (lit < 144) code(0x30 + lit, 8);
        else code(0x190 + (lit - 144), 9);
        g.content.push_back(static_cast<char>(lit));
    }
    code(0, 7);  // end of block
    put(0, 7);   // pad to a byte
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(g.content.data()), static_cast<uInt>(g.content.size()));
    const std::uint32_t len = static_cast<std::uint32_t>(g.content.size());
    for (std::uint32_t v : {static_cast<std::uint32_t>(crc), len})
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k)));
    return g;
}

// One gzip member of `stored` in stored blocks of 65535 bytes, then `deflated` in
// compressed blocks whose back references reach into the end of `stored` (deflated with
// its last 32 KiB as the dictionary): the compressed blocks begin exactly where the stored
// ones end, and decoding them needs the history. `changeAt` (when below stored.size())
// changes that byte of the stored blocks after `deflated` was compressed, with the
// trailer made to match what the blocks then decode to: a file edited in place whose
// compressed blocks stay as they were.
inline std::string storedThenDeflated(const std::string& stored, const std::string& deflated,
                                      std::size_t changeAt = std::string::npos) {
    std::string raw;
    for (std::size_t at = 0; at < stored.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, stored.size() - at);
        raw.push_back('\0');  // not final, stored
        for (std::uint32_t v : {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(~n & 0xFFFF)})
            for (int k = 0; k < 2; ++k) raw.push_back(static_cast<char>(v >> (8 * k)));
        raw += stored.substr(at, n);
    }
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    const std::size_t reach = std::min<std::size_t>(32768, stored.size());
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(stored.data() + stored.size() - reach),
                         static_cast<uInt>(reach));
    std::vector<unsigned char> buf(deflateBound(&z, static_cast<uLong>(deflated.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = buf.data();
    z.avail_out = static_cast<uInt>(buf.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    raw.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    deflateEnd(&z);
    std::string content = stored + deflated;
    if (changeAt < stored.size()) {
        const std::size_t inRaw = changeAt + 5 * (changeAt / 65535 + 1);
        raw[inRaw] = raw[inRaw] == '9' ? '0' : static_cast<char>(raw[inRaw] + 1);
        // What the blocks decode to now.
        z_stream in{};
        if (inflateInit2(&in, -15) != Z_OK) throw std::runtime_error("inflateInit2");
        content.assign(stored.size() + deflated.size(), '\0');
        in.next_in = reinterpret_cast<Bytef*>(raw.data());
        in.avail_in = static_cast<uInt>(raw.size());
        in.next_out = reinterpret_cast<Bytef*>(&content[0]);
        in.avail_out = static_cast<uInt>(content.size());
        if (inflate(&in, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("inflate");
        inflateEnd(&in);
    }
    std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += raw;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    for (std::uint32_t v : {static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(content.size())})
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k)));
    return out;
}

}  // namespace gzipfixtures
}  // namespace testsupport
}  // namespace kavro
