#include "util/gzip_index.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <isa-l.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {
namespace util {

namespace {

constexpr std::size_t kInputChunk = 131072;  // compressed bytes per file read
constexpr int kMaxStalledCalls = 16;         // inflate calls without progress before giving up

// The decoder's state is plain data up to its output staging buffer, of which only the
// first tmp_out_valid bytes (the history among them) matter.
constexpr std::size_t kStatePrefix = offsetof(inflate_state, tmp_out_buffer);
// The member's length so far travels with the snapshots.
static_assert(offsetof(inflate_state, total_out) + sizeof(std::uint32_t) <= kStatePrefix,
              "length outside the snapshot");

#if defined(__x86_64__)
// ISA-L's CRC-32 over 128-bit carry-less multiplies (SSE4.1 and PCLMULQDQ).
extern "C" std::uint32_t crc32_gzip_refl_by8(std::uint32_t crc, const unsigned char* buf, std::uint64_t len);
#endif

// CRC-32 of the gzip trailer, continued over buf. ISA-L's dispatcher picks its 512-bit
// version where the CPU has one; the clock slow-down that comes with it costs the
// inflate running beside it more than the CRC saves (opening a 160 MB gzip mzML: +7 %
// against +1.5 % with the 128-bit one), so that one is taken where it runs.
std::uint32_t continueCrc(std::uint32_t crc, const char* buf, std::size_t len) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buf);
#if defined(__x86_64__)
    static const bool by8 = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    if (by8) return crc32_gzip_refl_by8(crc, bytes, len);
#endif
    return crc32_gzip_refl(crc, bytes, len);
}

// A point where decoding can resume: the decoder's state there and where its input goes on.
struct Checkpoint {
    std::int64_t out;                 // decompressed bytes before this point
    std::int64_t in;                  // file offset of the next compressed byte to feed
    std::int64_t member;              // the member it lies in, from 1
    std::uint32_t crc;                // CRC-32 of the member's output before this point
    // kStatePrefix bytes, then the valid staging bytes; null while imported and unread.
    // Shared with the siblings' copies of the checkpoint.
    std::shared_ptr<const std::vector<unsigned char>> state;
    std::int64_t stateAt = -1;        // imported: offset of the state in the exported states
    std::uint32_t stateLength = 0;    // imported: its bytes
    std::uint32_t stateCrc = 0;       // imported: their CRC-32
    bool unusable = false;            // imported: its state could not be read, or was not what was exported
};

}  // namespace

struct GzipIndex::Impl {
    int fd = -1;
    std::unique_ptr<unsigned char[]> in;
    std::int64_t inputOffset = 0;  // file offset just past the input buffer's content
    std::int64_t bufferStart = 0;  // file offset of the input buffer's first byte
    bool endOfInput = false;       // a read of the file returned nothing
    inflate_state st{};
    std::int64_t pos = -1;         // decompressed offset of the decoder's next output byte
    bool ended = false;            // the content ended at pos
    int status = kOk;
    std::int64_t size = -1;
    std::int64_t inflated = 0;
    std::int64_t member = 1;       // the member being decoded, from 1
    std::uint32_t crc = 0;         // CRC-32 of the member's output so far
    // What openSibling() copies from another thread: the members down to `states`,
    // written under this lock and read by their own thread without it.
    mutable std::mutex shared;
    std::vector<Checkpoint> checkpoints;  // ascending by output offset
    bool complete = false;         // decoding reached the end without a failure, or imported
    StateReader states;            // reads the states of imported checkpoints
    int failure = kOk;             // the first failure decoding met, and its member
    std::int64_t failedMember = 0;
    std::int64_t fileSize = 0;     // bytes of the file at open()

    // Reads the state of an imported checkpoint when it has none yet. False when it cannot
    // be had (then never tried again).
    bool ensureState(Checkpoint& cp);

    ~Impl() {
        if (fd >= 0) ::close(fd);
    }

    // Reads the next chunk of the file into the input buffer. Returns the count, 0 at
    // end of file, -1 on a read error.
    long refill() {
        for (;;) {
            ssize_t got = ::pread(fd, in.get(), kInputChunk, static_cast<off_t>(inputOffset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            bufferStart = inputOffset;
            inputOffset += got;
            st.next_in = in.get();
            st.avail_in = static_cast<std::uint32_t>(got);
            if (got == 0) endOfInput = true;
            return static_cast<long>(got);
        }
    }

    // Next input byte; -1 at end of file, -2 on a read error.
    int nextByte() {
        if (st.avail_in == 0) {
            long got = refill();
            if (got <= 0) return got < 0 ? -2 : -1;
        }
        --st.avail_in;
        return *st.next_in++;
    }

    // Steps over n input bytes. Returns kOk, kEnd (the file ends first) or kReadError.
    int skip(std::size_t n) {
        while (n > 0) {
            if (st.avail_in == 0) {
                int c = nextByte();
                if (c < 0) return c == -2 ? kReadError : kEnd;
                --n;
                continue;
            }
            std::size_t k = std::min<std::size_t>(n, st.avail_in);
            st.next_in += k;
            st.avail_in -= static_cast<std::uint32_t>(k);
            n -= k;
        }
        return kOk;
    }

    int skipZeroTerminated() {
        for (;;) {
            int c = nextByte();
            if (c < 0) return c == -2 ? kReadError : kEnd;
            if (c == 0) return kOk;
        }
    }

    // Parses a member header at the input position. Returns kOk, kCorrupt (not a
    // member header, or the file ends before its two magic bytes), kTruncated (the file
    // ends inside a header that has begun with them) or kReadError.
    int parseHeader() {
        int b[4];
        for (int k = 0; k < 4; ++k) {
            b[k] = nextByte();
            if (b[k] == -2) return kReadError;
            if (b[k] < 0) return k < 2 ? kCorrupt : kTruncated;
            if (k == 1 && (b[0] != 0x1F || b[1] != 0x8B)) return kCorrupt;
        }
        if (b[2] != 8 || (b[3] & 0xE0) != 0) return kCorrupt;
        const int flags = b[3];
        int r = skip(6);  // mtime, extra flags, OS
        if (r == kOk && (flags & 0x04)) {  // FEXTRA
            int lo = nextByte();
            int hi = nextByte();
            if (lo == -2 || hi == -2) return kReadError;
            r = hi < 0 ? kEnd : skip(static_cast<std::size_t>(lo | (hi << 8)));
        }
        if (r == kOk && (flags & 0x08)) r = skipZeroTerminated();  // FNAME
        if (r == kOk && (flags & 0x10)) r = skipZeroTerminated();  // FCOMMENT
        if (r == kOk && (flags & 0x02)) r = skip(2);               // FHCRC
        return r == kEnd ? kTruncated : r;
    }

    // Starts a member's deflate data at the input position.
    void resetDecoder() {
        std::uint8_t* nextIn = st.next_in;
        std::uint32_t availIn = st.avail_in;
        isal_inflate_reset(&st);
        // Raw deflate: the trailer is ours to check, the CRC-32 ours to take (continueCrc()).
        st.crc_flag = ISAL_DEFLATE;
        crc = 0;
        st.next_in = nextIn;
        st.avail_in = availIn;
    }

    // After a member's deflate data: checks its trailer against the data decoded and
    // starts the next member. Returns kOk, kEnd (no further member: end of file, or
    // bytes that do not start a member header, ignored), kBadCrc, kBadLength,
    // kTruncated (the trailer or the next member's header is cut) or kReadError.
    int finishMember() {
        // The decoder may have taken whole bytes past the deflate data into its bit
        // buffer: hand them back.
        const std::int64_t end = inputOffset - st.avail_in - st.read_in_length / 8;
        st.read_in = 0;
        st.read_in_length = 0;
        if (end >= bufferStart) {
            st.next_in = in.get() + (end - bufferStart);
            st.avail_in = static_cast<std::uint32_t>(inputOffset - end);
        } else {
            inputOffset = end;
            st.avail_in = 0;
            endOfInput = false;
        }
        std::uint32_t trailer[2] = {0, 0};  // CRC-32 and length (mod 2^32), little-endian
        for (int k = 0; k < 8; ++k) {
            const int c = nextByte();
            if (c == -2) return kReadError;
            if (c < 0) return kTruncated;
            trailer[k / 4] |= static_cast<std::uint32_t>(c) << (8 * (k % 4));
        }
        if (trailer[0] != crc) return kBadCrc;
        if (trailer[1] != st.total_out) return kBadLength;
        const int r = parseHeader();
        if (r == kCorrupt) return kEnd;
        if (r == kTruncated) ++member;
        if (r != kOk) return r;
        ++member;
        resetDecoder();
        return kOk;
    }

    void snapshot() {
        const std::size_t staged =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int32_t>(st.tmp_out_valid, 0)),
                                  sizeof st.tmp_out_buffer);
        auto state = std::make_shared<std::vector<unsigned char>>(kStatePrefix + staged);
        std::memcpy(state->data(), &st, kStatePrefix);
        std::memcpy(state->data() + kStatePrefix, st.tmp_out_buffer, staged);
        Checkpoint cp{pos, inputOffset - st.avail_in, member, crc, std::move(state)};
        std::lock_guard<std::mutex> lock(shared);
        checkpoints.push_back(std::move(cp));
    }

    // Takes a checkpoint when the decoder is kCheckpointSpacing or more past the last.
    // Returns false when memory runs out.
    bool maybeCheckpoint() {
        if (pos - checkpoints.back().out < kCheckpointSpacing) return true;
        if (st.block_state >= ISAL_BLOCK_INPUT_DONE) return true;  // between members
        try {
            snapshot();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    void restore(const Checkpoint& cp) {
        const std::vector<unsigned char>& state = *cp.state;
        std::memcpy(&st, state.data(), kStatePrefix);
        std::memcpy(st.tmp_out_buffer, state.data() + kStatePrefix, state.size() - kStatePrefix);
        st.next_in = in.get();
        st.avail_in = 0;
        inputOffset = cp.in;
        bufferStart = cp.in;
        endOfInput = false;
        pos = cp.out;
        member = cp.member;
        crc = cp.crc;
        ended = false;
        status = kOk;
    }

    // Decoding fails; after corrupt deflate data the content ends where it stopped.
    void stop(int why) {
        std::lock_guard<std::mutex> lock(shared);
        status = why;
        if (why == kCorrupt) size = pos;
        if (failure == kOk) {
            failure = why;
            failedMember = member;
        }
        pos = -1;
        complete = false;  // whatever was imported, this file is not what it was made from
    }

    std::size_t read(char* dst, std::size_t want) {
        if (pos < 0) return 0;  // status holds the failure
        status = kOk;
        std::size_t produced = 0;
        int stalled = 0;
        while (produced < want) {
            if (ended) {
                status = kEnd;
                break;
            }
            if (st.avail_in == 0 && !endOfInput && refill() < 0) {
                stop(kReadError);
                break;
            }
            const std::size_t chunk = std::min(want - produced, kMaxCall);
            const std::uint32_t inBefore = st.avail_in;
            const int blockBefore = st.block_state;
            st.next_out = reinterpret_cast<std::uint8_t*>(dst + produced);
            st.avail_out = static_cast<std::uint32_t>(chunk);
            const int ret = isal_inflate(&st);
            const std::size_t made = chunk - st.avail_out;
            crc = continueCrc(crc, dst + produced, made);
            produced += made;
            pos += static_cast<std::int64_t>(made);
            inflated += static_cast<std::int64_t>(made);
            if (ret < 0 || ret == ISAL_NEED_DICT) {
                stop(kCorrupt);
                break;
            }
            if (st.block_state == ISAL_BLOCK_FINISH) {
                // The member's data are all out: check them now, before they are used.
                const int r = finishMember();
                if (r == kEnd) {
                    ended = true;
                    std::lock_guard<std::mutex> lock(shared);
                    size = pos;
                    complete = true;
                    continue;
                }
                if (r != kOk) {
                    stop(r);
                    break;
                }
                stalled = 0;
                if (!maybeCheckpoint()) {
                    stop(kNoMemory);
                    break;
                }
                continue;
            }
            if (made == 0 && st.avail_in == inBefore && st.block_state == blockBefore) {
                // Nothing moved: the file is cut short, or the decoder is stuck.
                if (endOfInput || ++stalled > kMaxStalledCalls) {
                    stop(endOfInput ? kTruncated : kCorrupt);
                    break;
                }
                continue;
            }
            stalled = 0;
            if (!maybeCheckpoint()) {
                stop(kNoMemory);
                break;
            }
        }
        return produced;
    }

    int seek(std::int64_t target, char* scratch) {
        auto cp = std::upper_bound(checkpoints.begin(), checkpoints.end(), target,
                                   [](std::int64_t t, const Checkpoint& c) { return t < c.out; });
        --cp;  // the first checkpoint is at 0 and target >= 0
        if (pos < cp->out || pos > target) {
            // An imported state that cannot be read leaves an earlier checkpoint; the first
            // one is always this decoder's own.
            while (!ensureState(*cp)) --cp;
            restore(*cp);
        }
        while (pos < target) {
            std::size_t n = read(scratch, static_cast<std::size_t>(std::min<std::int64_t>(kMaxCall, target - pos)));
            if (n == 0 || status != kOk) return status;  // ended or failed (pos is then -1)
        }
        status = kOk;
        return kOk;
    }
};

GzipIndex::GzipIndex() : impl_(new Impl) {}

GzipIndex::~GzipIndex() = default;

int GzipIndex::open(const char* path) {
    Impl& s = *impl_;
    // Non-blocking, so that a FIFO cannot hold the open; only a regular file is read.
    s.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (s.fd < 0) return kReadError;
    struct stat info;
    if (::fstat(s.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(s.fd);
        s.fd = -1;
        return kReadError;
    }
    s.fileSize = static_cast<std::int64_t>(info.st_size);
    s.in.reset(new unsigned char[kInputChunk]);
    isal_inflate_init(&s.st);
    s.st.next_in = s.in.get();
    s.st.avail_in = 0;
    int r = s.parseHeader();
    if (r != kOk) {
        ::close(s.fd);
        s.fd = -1;
        s.in.reset();
        return r == kTruncated ? kCorrupt : r;
    }
    s.resetDecoder();
    s.pos = 0;
    s.snapshot();
    return kOk;
}

int GzipIndex::openSibling(const GzipIndex& of) {
    Impl& s = *impl_;
    const Impl& o = *of.impl_;
    if (s.fd >= 0 || o.fd < 0) return kReadError;
    // The same open file: pread() leaves the offset the two share alone.
    s.fd = ::fcntl(o.fd, F_DUPFD_CLOEXEC, 0);
    if (s.fd < 0) return kReadError;
    s.fileSize = o.fileSize;
    s.in.reset(new unsigned char[kInputChunk]);
    {
        std::lock_guard<std::mutex> lock(o.shared);
        s.checkpoints = o.checkpoints;
        s.size = o.size;
        s.complete = o.complete;
        s.states = o.states;
        s.failure = o.failure;
        s.failedMember = o.failedMember;
    }
    isal_inflate_init(&s.st);
    s.restore(s.checkpoints.front());
    if (s.failure != kOk) {
        s.status = s.failure;
        s.member = s.failedMember;
        s.pos = -1;
        s.complete = false;
        return s.failure;
    }
    return kOk;
}

std::size_t GzipIndex::read(char* dst, std::size_t want) {
    return impl_->fd < 0 ? 0 : impl_->read(dst, want);
}

int GzipIndex::seek(std::int64_t target, char* scratch) {
    if (impl_->fd < 0) return kReadError;
    if (target < 0) return kCorrupt;
    return impl_->seek(target, scratch);
}

std::int64_t GzipIndex::position() const {
    return impl_->pos;
}

std::int64_t GzipIndex::size() const {
    return impl_->size;
}

int GzipIndex::status() const {
    return impl_->status;
}

std::int64_t GzipIndex::member() const {
    return impl_->member;
}

std::vector<std::int64_t> GzipIndex::checkpointOffsets() const {
    std::vector<std::int64_t> offsets;
    offsets.reserve(impl_->checkpoints.size());
    for (const Checkpoint& cp : impl_->checkpoints) offsets.push_back(cp.out);
    return offsets;
}

std::size_t GzipIndex::checkpointBytes() const {
    std::size_t total = impl_->checkpoints.capacity() * sizeof(Checkpoint);
    for (const Checkpoint& cp : impl_->checkpoints)
        if (cp.state) total += cp.state->capacity();
    return total;
}

std::int64_t GzipIndex::inflatedBytes() const {
    return impl_->inflated;
}

bool GzipIndex::complete() const {
    return impl_->complete;
}

int GzipIndex::fileDescriptor() const {
    return impl_->fd;
}

namespace {

// Exported checkpoints: a layout line that ties them to this decoder, the size, then each
// checkpoint with where its state lies among the states. Native byte order throughout.
struct ExportHead {
    std::uint32_t statePrefix;  // kStatePrefix
    std::uint32_t stateSize;    // sizeof(inflate_state)
    std::uint32_t version;      // ISA-L's
    std::uint32_t reserved;
    std::int64_t size;          // of the content
    std::uint64_t count;        // checkpoints
    std::uint64_t statesLength; // bytes of the states
};
struct ExportCheckpoint {
    std::int64_t out, in, member;
    std::int64_t stateAt;       // offset in the states
    std::uint32_t crc;          // of the member's output before the checkpoint
    std::uint32_t stateLength;
    std::uint32_t stateCrc;     // CRC-32 of the state's bytes
    std::uint32_t reserved;
};

template <class T>
void put(std::string& to, const T& value) {
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads a field of the decoder's state out of (unaligned) saved bytes.
template <class T>
T field(const unsigned char* state, std::size_t offset) {
    T value;
    std::memcpy(&value, state + offset, sizeof value);
    return value;
}

// The counts the decoder indexes its buffers with, checked before a state is used.
bool plausible(const unsigned char* state, std::size_t staged) {
#define KAVRO_FIELD(name) field<decltype(inflate_state::name)>(state, offsetof(inflate_state, name))
    const auto blockState = KAVRO_FIELD(block_state);
    const auto outValid = KAVRO_FIELD(tmp_out_valid);
    const auto outProcessed = KAVRO_FIELD(tmp_out_processed);
    const auto inSize = KAVRO_FIELD(tmp_in_size);
    const auto bits = KAVRO_FIELD(read_in_length);
    const auto copyLength = KAVRO_FIELD(copy_overflow_length);
    const auto copyDistance = KAVRO_FIELD(copy_overflow_distance);
    const auto writeLength = KAVRO_FIELD(write_overflow_len);
    const auto type0Length = KAVRO_FIELD(type0_block_len);
    const auto histBits = KAVRO_FIELD(hist_bits);
    const auto dictLength = KAVRO_FIELD(dict_length);
    const auto bfinal = KAVRO_FIELD(bfinal);
    const auto crcFlag = KAVRO_FIELD(crc_flag);
#undef KAVRO_FIELD
    return blockState >= ISAL_BLOCK_NEW_HDR && blockState < ISAL_BLOCK_INPUT_DONE && outValid >= 0 &&
           static_cast<std::size_t>(outValid) == staged && outProcessed >= 0 && outProcessed <= outValid &&
           inSize >= 0 && inSize <= ISAL_DEF_MAX_HDR_SIZE && bits >= 0 && bits <= 64 && copyLength >= 0 &&
           copyLength <= 258 && copyDistance >= 0 && copyDistance <= ISAL_DEF_HIST_SIZE && writeLength >= 0 &&
           writeLength <= 8 && type0Length >= 0 && type0Length <= 65535 && histBits <= 15 &&
           dictLength <= ISAL_DEF_HIST_SIZE && bfinal <= 1 && crcFlag == ISAL_DEFLATE;
}

}  // namespace

bool GzipIndex::Impl::ensureState(Checkpoint& cp) {
    if (cp.state) return true;
    if (cp.unusable || !states) return false;
    try {
        auto state = std::make_shared<std::vector<unsigned char>>(cp.stateLength);
        if (states(cp.stateAt, state->size(), state->data()) &&
            continueCrc(0, reinterpret_cast<const char*>(state->data()), state->size()) == cp.stateCrc &&
            plausible(state->data(), state->size() - kStatePrefix)) {
            std::lock_guard<std::mutex> lock(shared);
            cp.state = std::move(state);
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    std::lock_guard<std::mutex> lock(shared);
    cp.unusable = true;
    return false;
}

GzipIndex::Exported GzipIndex::exportCheckpoints() {
    Impl& s = *impl_;
    Exported out;
    if (!s.complete) return out;
    for (Checkpoint& cp : s.checkpoints)
        if (!s.ensureState(cp)) return out;
    put(out.table, ExportHead{static_cast<std::uint32_t>(kStatePrefix), static_cast<std::uint32_t>(sizeof(inflate_state)),
                              ISAL_VERSION, 0, s.size, s.checkpoints.size(), 0});
    for (const Checkpoint& cp : s.checkpoints) {
        const std::size_t at = out.states.size();
        out.states.append(reinterpret_cast<const char*>(cp.state->data()), cp.state->size());
        // No addresses in the file: they mean nothing to the next process.
        std::memset(&out.states[at + offsetof(inflate_state, next_out)], 0, sizeof(std::uint8_t*));
        std::memset(&out.states[at + offsetof(inflate_state, next_in)], 0, sizeof(std::uint8_t*));
        const std::uint32_t crc = continueCrc(0, out.states.data() + at, cp.state->size());
        put(out.table, ExportCheckpoint{cp.out, cp.in, cp.member, static_cast<std::int64_t>(at), cp.crc,
                                        static_cast<std::uint32_t>(cp.state->size()), crc, 0});
    }
    ExportHead head;
    std::memcpy(&head, out.table.data(), sizeof head);
    head.statesLength = out.states.size();
    std::memcpy(&out.table[0], &head, sizeof head);
    return out;
}

bool GzipIndex::importCheckpoints(const char* table, std::size_t length, StateReader states) {
    Impl& s = *impl_;
    if (s.fd < 0 || !states) return false;
    std::size_t at = 0;
    auto take = [&](void* to, std::size_t n) {
        if (length - at < n) return false;
        std::memcpy(to, table + at, n);
        at += n;
        return true;
    };
    ExportHead head;
    if (!take(&head, sizeof head) || head.statePrefix != kStatePrefix || head.stateSize != sizeof(inflate_state) ||
        head.version != ISAL_VERSION || head.size < 0 || head.count == 0 ||
        head.count != (length - at) / sizeof(ExportCheckpoint) || (length - at) % sizeof(ExportCheckpoint) != 0)
        return false;
    // A size this decoder has found, and where it stands, must agree.
    if ((s.size >= 0 && s.size != head.size) || s.pos > head.size) return false;
    std::vector<Checkpoint> imported;
    imported.reserve(static_cast<std::size_t>(head.count));
    for (std::uint64_t k = 0; k < head.count; ++k) {
        ExportCheckpoint e;
        take(&e, sizeof e);
        const Checkpoint* last = imported.empty() ? nullptr : &imported.back();
        const bool ordered = last ? e.out > last->out && e.in >= last->in && e.member >= last->member
                                  : e.out == 0 && e.member == 1;
        if (!ordered || e.out > head.size || e.in < 0 || e.in > s.fileSize || e.stateLength < kStatePrefix ||
            e.stateLength - kStatePrefix > sizeof(inflate_state::tmp_out_buffer) || e.stateAt < 0 ||
            static_cast<std::uint64_t>(e.stateAt) > head.statesLength ||
            head.statesLength - static_cast<std::uint64_t>(e.stateAt) < e.stateLength)
            return false;
        Checkpoint cp{e.out, e.in, e.member, e.crc, {}, e.stateAt, e.stateLength, e.stateCrc, false};
        imported.push_back(std::move(cp));
    }
    // The first checkpoint stays this decoder's own: there is always one to fall back on.
    imported.front() = s.checkpoints.front();
    std::lock_guard<std::mutex> lock(s.shared);
    s.checkpoints = std::move(imported);
    s.states = std::move(states);
    s.size = head.size;
    s.complete = true;
    return true;
}

}  // namespace util
}  // namespace kavro
