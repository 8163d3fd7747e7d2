#include "util/random_access_compressed_streambuf.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace kavro {
namespace util {

namespace {

constexpr std::size_t kInputChunk = 65536;           // compressed bytes per file read
constexpr std::size_t kOutputCapacity = 262144;      // get area (and index-building window)
constexpr std::size_t kFirstFill = 16384;            // first refill after open or a seek
constexpr std::size_t kWindow = 32768;               // deflate history a checkpoint keeps
constexpr std::int64_t kCheckpointSpacing = 1048576; // output bytes between checkpoints
constexpr int kMaxStalledCalls = 16;                 // inflate calls without progress before giving up

static_assert(kOutputCapacity >= 2 * kWindow, "the index window slides by kWindow bytes");

// A point in the deflate stream where decoding can restart without any earlier state:
// a block boundary, the bits of its input byte already used, and the history before it.
struct Checkpoint {
    std::int64_t out;                  // decompressed bytes before this point
    std::int64_t in;                   // offset in the compressed file of the first byte not fully used
    int bits;                          // 1..7: that many low bits of byte in-1 are still unused; 0: none
    std::vector<unsigned char> window; // the last min(32768, out) decompressed bytes
};

bool isFailure(int result) {
    return result == Z_ERRNO || result == Z_DATA_ERROR || result == Z_STREAM_ERROR ||
           result == Z_MEM_ERROR || result == Z_NEED_DICT;
}

}  // namespace

struct random_access_compressed_streambuf::Impl {
    int fd = -1;
    std::string path;
    z_stream strm{};
    bool strmReady = false;
    std::unique_ptr<unsigned char[]> in;
    std::unique_ptr<char[]> out;
    int lastResult = Z_OK;
    bool endOfInput = false;             // a read of the compressed file returned nothing
    std::int64_t inputOffset = 0;        // file offset of the next compressed byte to read
    std::int64_t dataStart = 0;          // first byte after the gzip header
    std::int64_t getAreaPos = 0;         // decompressed offset of out[0]
    std::int64_t pendingSeek = -1;       // target to reach at the next underflow, -1 for none
    std::int64_t uncompressedSize = -1;  // known once the index is built
    bool indexBuilt = false;
    std::size_t fillLimit = kFirstFill;  // bytes the next sequential refill asks for
    std::size_t readWanted = 0;          // bytes still wanted by the read in progress
    std::int64_t decoderPos = -1;        // offset of the decoder's next output byte; -1 when it cannot go on

    // Bytes a refill should produce beyond the target: `base`, or more when a read
    // in progress wants more.
    std::size_t fillSize(std::size_t base) const {
        return std::min(kOutputCapacity, std::max(base, readWanted));
    }
    std::vector<Checkpoint> checkpoints; // ascending by output offset

    ~Impl() {
        if (strmReady) inflateEnd(&strm);
        if (fd >= 0) ::close(fd);
    }

    // Reads up to kInputChunk bytes at inputOffset into the input buffer. Returns the
    // count, 0 at end of file, -1 on a read error.
    long readChunk() {
        for (;;) {
            ssize_t got = ::pread(fd, in.get(), kInputChunk, static_cast<off_t>(inputOffset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            inputOffset += got;
            strm.next_in = in.get();
            strm.avail_in = static_cast<uInt>(got);
            return static_cast<long>(got);
        }
    }

    // Next header byte, refilling the input buffer; -1 at end of file or on error
    // (lastResult tells which).
    int headerByte() {
        if (strm.avail_in == 0) {
            long got = readChunk();
            if (got <= 0) {
                lastResult = got < 0 ? Z_ERRNO : Z_DATA_ERROR;
                return -1;
            }
        }
        --strm.avail_in;
        return *strm.next_in++;
    }

    bool skipHeaderBytes(std::size_t n) {
        while (n > 0) {
            if (strm.avail_in == 0) {
                if (headerByte() < 0) return false;
                --n;
                continue;
            }
            std::size_t k = std::min<std::size_t>(n, strm.avail_in);
            strm.next_in += k;
            strm.avail_in -= static_cast<uInt>(k);
            n -= k;
        }
        return true;
    }

    bool skipZeroTerminated() {
        for (;;) {
            int c = headerByte();
            if (c < 0) return false;
            if (c == 0) return true;
        }
    }

    // Checks the member header (magic, method 8, no reserved flags) and steps over the
    // optional extra field, name, comment and header CRC (the CRC is not verified).
    bool readHeader() {
        int id1 = headerByte();
        int id2 = headerByte();
        if (id2 < 0) return false;
        int method = headerByte();
        int flags = headerByte();
        if (flags < 0) return false;
        if (id1 != 0x1F || id2 != 0x8B || method != 8 || (flags & 0xE0) != 0) {
            lastResult = Z_DATA_ERROR;
            return false;
        }
        if (!skipHeaderBytes(6)) return false;  // mtime, extra flags, OS
        if (flags & 0x04) {                     // FEXTRA
            int lo = headerByte();
            int hi = headerByte();
            if (hi < 0 || !skipHeaderBytes(static_cast<std::size_t>(lo | (hi << 8)))) return false;
        }
        if ((flags & 0x08) && !skipZeroTerminated()) return false;  // FNAME
        if ((flags & 0x10) && !skipZeroTerminated()) return false;  // FCOMMENT
        if ((flags & 0x02) && !skipHeaderBytes(2)) return false;    // FHCRC
        lastResult = Z_OK;
        return true;
    }

    // Inflates into dst[0, want) reading compressed input as needed. Stops when the
    // buffer is full, the member ends, the input runs out, or on an error. Returns the
    // bytes produced; lastResult holds the last zlib status.
    std::size_t inflateInto(char* dst, std::size_t want) {
        if (lastResult == Z_STREAM_END || isFailure(lastResult)) return 0;
        strm.next_out = reinterpret_cast<Bytef*>(dst);
        strm.avail_out = static_cast<uInt>(want);
        do {
            if (strm.avail_in == 0 && !endOfInput) {
                long got = readChunk();
                if (got < 0) {
                    lastResult = Z_ERRNO;
                    break;
                }
                if (got == 0) endOfInput = true;
            }
            lastResult = inflate(&strm, Z_NO_FLUSH);
        } while (lastResult == Z_OK && !endOfInput && strm.avail_out != 0);
        const std::size_t produced = want - strm.avail_out;
        if (decoderPos >= 0)
            decoderPos = lastResult == Z_OK || lastResult == Z_BUF_ERROR ? decoderPos + static_cast<std::int64_t>(produced) : -1;
        return produced;
    }

    // Resets the decoder to the start of the deflate data.
    void restartDecoder() {
        inflateReset(&strm);
        strm.avail_in = 0;
        inputOffset = dataStart;
        endOfInput = false;
        lastResult = Z_OK;
        decoderPos = 0;
    }

    // Puts the decoder at checkpoint `cp`. Returns false on a read error or a file
    // that no longer holds the checkpoint's input.
    bool restore(const Checkpoint& cp) {
        restartDecoder();
        inputOffset = cp.in - (cp.bits ? 1 : 0);
        if (cp.bits) {
            long got = readChunk();
            if (got <= 0) {
                lastResult = got < 0 ? Z_ERRNO : Z_DATA_ERROR;
                return false;
            }
            int byte = *strm.next_in++;
            --strm.avail_in;
            inflatePrime(&strm, cp.bits, byte >> (8 - cp.bits));
        }
        decoderPos = cp.out;
        if (!cp.window.empty())
            inflateSetDictionary(&strm, cp.window.data(), static_cast<uInt>(cp.window.size()));
        return true;
    }

    // One pass over the whole member recording a checkpoint at the first block
    // boundary after every kCheckpointSpacing bytes of output. Corrupt or truncated
    // data ends the pass where decoding stops, the index keeps what it has and the
    // size becomes the length of the decodable part. Each inflate call either makes
    // progress or is counted as stalled, so the pass ends on any input; checkpoints
    // grow with the output actually produced. Returns Z_STREAM_END, Z_DATA_ERROR
    // (corrupt or truncated), Z_MEM_ERROR or Z_ERRNO.
    int buildIndex() {
        indexBuilt = true;
        restartDecoder();
        checkpoints.clear();
        checkpoints.push_back(Checkpoint{0, dataStart, 0, {}});

        unsigned char* window = reinterpret_cast<unsigned char*>(out.get());
        strm.next_out = window;
        strm.avail_out = static_cast<uInt>(kOutputCapacity);
        std::int64_t totalIn = dataStart;
        std::int64_t totalOut = 0;
        int stalled = 0;
        int ret = Z_OK;
        while (ret == Z_OK) {
            long got = readChunk();
            if (got <= 0) {
                ret = got < 0 ? Z_ERRNO : Z_DATA_ERROR;
                break;
            }
            while (strm.avail_in != 0) {
                if (strm.avail_out == 0) {  // keep the last kWindow bytes in front of next_out
                    std::memmove(window, window + kOutputCapacity - kWindow, kWindow);
                    strm.next_out = window + kWindow;
                    strm.avail_out = static_cast<uInt>(kOutputCapacity - kWindow);
                }
                uInt inBefore = strm.avail_in;
                uInt outBefore = strm.avail_out;
                ret = inflate(&strm, Z_BLOCK);
                totalIn += inBefore - strm.avail_in;
                totalOut += outBefore - strm.avail_out;
                if (ret == Z_BUF_ERROR) {
                    // No byte moved; the call may still have decoded bits held
                    // inside the decoder, so allow a few before calling it stuck.
                    if (++stalled > kMaxStalledCalls) {
                        ret = Z_DATA_ERROR;
                        break;
                    }
                    ret = Z_OK;
                    continue;
                }
                stalled = 0;
                if (ret != Z_OK) break;
                bool atBoundary = (strm.data_type & 128) != 0 && (strm.data_type & 64) == 0;
                if (atBoundary && totalOut - checkpoints.back().out > kCheckpointSpacing) {
                    std::size_t have = static_cast<std::size_t>(std::min<std::int64_t>(totalOut, kWindow));
                    unsigned char* end = strm.next_out;
                    try {
                        checkpoints.push_back(Checkpoint{totalOut, totalIn, strm.data_type & 7,
                                                         std::vector<unsigned char>(end - have, end)});
                    } catch (const std::bad_alloc&) {
                        ret = Z_MEM_ERROR;
                        break;
                    }
                }
            }
        }
        if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) ret = Z_DATA_ERROR;
        uncompressedSize = totalOut;
        decoderPos = -1;  // at the end or stopped: the next read restores a checkpoint
        return ret;
    }
};

random_access_compressed_streambuf::random_access_compressed_streambuf(const char* path,
                                                                       std::ios_base::openmode mode)
    : impl_(new Impl) {
    Impl& s = *impl_;
    setg(nullptr, nullptr, nullptr);
    if (!(mode & std::ios_base::binary) || path == nullptr) return;
    s.path = path;
    s.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (s.fd < 0) return;
    s.in.reset(new unsigned char[kInputChunk]);
    s.out.reset(new char[kOutputCapacity]);
    if (inflateInit2(&s.strm, -15) != Z_OK) {
        s.lastResult = Z_MEM_ERROR;
        return;
    }
    s.strmReady = true;
    if (!s.readHeader()) {
        inflateEnd(&s.strm);
        s.strmReady = false;
        ::close(s.fd);
        s.fd = -1;
        s.in.reset();
        s.out.reset();
        return;
    }
    s.dataStart = s.inputOffset - s.strm.avail_in;
    s.decoderPos = 0;
    setg(s.out.get(), s.out.get(), s.out.get());
}

random_access_compressed_streambuf::~random_access_compressed_streambuf() = default;

bool random_access_compressed_streambuf::is_open() const {
    return impl_->strmReady;
}

std::vector<std::int64_t> random_access_compressed_streambuf::checkpointOffsets() const {
    std::vector<std::int64_t> offsets;
    offsets.reserve(impl_->checkpoints.size());
    for (const Checkpoint& cp : impl_->checkpoints) offsets.push_back(cp.out);
    return offsets;
}

std::size_t random_access_compressed_streambuf::checkpointBytes() const {
    std::size_t total = impl_->checkpoints.capacity() * sizeof(Checkpoint);
    for (const Checkpoint& cp : impl_->checkpoints) total += cp.window.capacity();
    return total;
}

random_access_compressed_streambuf::int_type random_access_compressed_streambuf::underflow() {
    Impl& s = *impl_;
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!s.strmReady) return traits_type::eof();
    char* buf = s.out.get();

    if (s.pendingSeek < 0) {
        // While the get area has room, append to it: what was read since the last seek
        // stays there for a seek back (a spectrum read twice, headers then peaks).
        char* dst = egptr() ? egptr() : buf;
        if (static_cast<std::size_t>(buf + kOutputCapacity - dst) < kFirstFill) {
            s.getAreaPos += egptr() - eback();
            dst = buf;
        }
        const std::size_t room = static_cast<std::size_t>(buf + kOutputCapacity - dst);
        const std::size_t want = std::min(room, s.fillSize(s.fillLimit));
        s.fillLimit = std::min(kOutputCapacity, s.fillLimit * 2);
        return fillFrom(dst, want);
    }

    // Serve the pending seek: restart at the last checkpoint at or before the target,
    // or go on from where the decoder stands when that is closer, and inflate forward.
    std::int64_t target = s.pendingSeek;
    s.pendingSeek = -1;
    s.getAreaPos = target;
    setg(buf, buf, buf);
    auto cp = std::upper_bound(s.checkpoints.begin(), s.checkpoints.end(), target,
                               [](std::int64_t t, const Checkpoint& c) { return t < c.out; });
    if (cp != s.checkpoints.begin()) --cp;
    if (cp == s.checkpoints.end()) return traits_type::eof();
    std::int64_t pos = s.decoderPos;
    if (pos < cp->out || pos > target) {
        if (!s.restore(*cp)) return traits_type::eof();
        pos = cp->out;
    }
    // Output before the target is discarded in whole buffers; the get area then starts
    // exactly at the target, leaving the rest of the buffer for the reads that follow.
    while (pos < target) {
        std::size_t produced =
            s.inflateInto(buf, static_cast<std::size_t>(std::min<std::int64_t>(kOutputCapacity, target - pos)));
        // The decoder cannot reach the target (end of member, truncation, corrupt
        // data): the position stays at the target and further reads end there.
        if (produced == 0) return traits_type::eof();
        pos += static_cast<std::int64_t>(produced);
    }
    s.fillLimit = kFirstFill * 2;
    return fillFrom(buf, s.fillSize(kFirstFill));
}

// Inflates up to `want` bytes to `dst` inside the buffer and makes them the unread part
// of the get area, which begins at the buffer's start.
random_access_compressed_streambuf::int_type random_access_compressed_streambuf::fillFrom(char* dst,
                                                                                         std::size_t want) {
    std::size_t produced = impl_->inflateInto(dst, want);
    if (produced == 0) {
        setg(impl_->out.get(), dst, dst);
        return traits_type::eof();
    }
    setg(impl_->out.get(), dst, dst + produced);
    return traits_type::to_int_type(*dst);
}

std::streamsize random_access_compressed_streambuf::xsgetn(char_type* dst, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize avail = egptr() - gptr();
        if (avail == 0) {
            impl_->readWanted = static_cast<std::size_t>(std::min<std::streamsize>(n - done, kOutputCapacity));
            int_type c = underflow();
            impl_->readWanted = 0;
            if (traits_type::eq_int_type(c, traits_type::eof())) break;
            avail = egptr() - gptr();
        }
        std::streamsize k = std::min(avail, n - done);
        std::memcpy(dst + done, gptr(), static_cast<std::size_t>(k));
        gbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

random_access_compressed_streambuf::pos_type random_access_compressed_streambuf::seekoff(
    off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    Impl& s = *impl_;
    const pos_type fail = pos_type(off_type(-1));
    if (!s.strmReady || !(which & std::ios_base::in) || isFailure(s.lastResult)) return fail;

    std::int64_t current = s.pendingSeek >= 0 ? s.pendingSeek : s.getAreaPos + (gptr() - eback());
    if (dir == std::ios_base::cur && off == 0) return pos_type(off_type(current));

    char* buf = s.out.get();
    if (dir == std::ios_base::beg && off == 0 && s.checkpoints.empty()) {
        // Rewind without building the index.
        if (s.pendingSeek < 0 && s.getAreaPos == 0) {
            setg(eback(), eback(), egptr());
        } else {
            s.restartDecoder();
            s.pendingSeek = -1;
            s.getAreaPos = 0;
            s.fillLimit = kFirstFill;
            setg(buf, buf, buf);
        }
        return pos_type(off_type(0));
    }

    std::int64_t base = 0;
    if (dir == std::ios_base::cur) {
        base = current;
    } else if (dir == std::ios_base::end) {
        if (!s.indexBuilt) {
            int ret = s.buildIndex();
            // The decoder now sits at the end; reading continues at `current`.
            s.pendingSeek = current;
            s.getAreaPos = current;
            setg(buf, buf, buf);
            if (ret == Z_ERRNO) {
                s.lastResult = Z_ERRNO;
                return fail;
            }
        }
        base = s.uncompressedSize;
    }
    std::int64_t target;
    if (__builtin_add_overflow(base, static_cast<std::int64_t>(off), &target) || target < 0) return fail;

    s.lastResult = Z_OK;
    if (s.pendingSeek >= 0) {
        if (target == s.pendingSeek) return pos_type(off_type(target));
    } else if (target >= s.getAreaPos && target <= s.getAreaPos + (egptr() - eback())) {
        // Inside the get area or just past its end, where the decoder stands.
        setg(eback(), eback() + (target - s.getAreaPos), egptr());
        return pos_type(off_type(target));
    }
    if (!s.indexBuilt && s.buildIndex() == Z_ERRNO) {
        s.lastResult = Z_ERRNO;
        s.pendingSeek = current;
        s.getAreaPos = current;
        setg(buf, buf, buf);
        return fail;
    }
    s.pendingSeek = target;
    s.getAreaPos = target;
    setg(buf, buf, buf);
    return pos_type(off_type(target));
}

random_access_compressed_streambuf::pos_type random_access_compressed_streambuf::seekpos(
    pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace util
}  // namespace kavro
