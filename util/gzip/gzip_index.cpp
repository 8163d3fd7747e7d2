#include "util/gzip/gzip_index.hpp"

#include <algorithm>
#include <atomic>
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

// A saved access point as the checkpoints of a decoder and its siblings share it.
struct PlainPoint {
    SavedPoint saved;
    std::int64_t spanEnd;                         // where its span ends: the next point, or the content's end
    std::shared_ptr<const SavedWindows> windows;  // where its window is read
    std::atomic<int> verdict{0};                  // 0 untried, 1 its span decoded as saved, -1 failed
    std::shared_ptr<std::atomic<bool>> anyFailed; // set with a verdict of -1 of any point of its index
    std::mutex windowLock;
    std::shared_ptr<const std::string> window;    // read on first use

    PlainPoint(const SavedPoint& p, std::int64_t end, std::shared_ptr<const SavedWindows> w,
               std::shared_ptr<std::atomic<bool>> failed)
        : saved(p), spanEnd(end), windows(std::move(w)), anyFailed(std::move(failed)) {}

    void fail() {
        verdict = -1;
        *anyFailed = true;
    }

    std::shared_ptr<const std::string> loadWindow() {
        std::lock_guard<std::mutex> lock(windowLock);
        if (!window) {
            auto w = std::make_shared<std::string>();
            if (!windows || !windows->read(saved, *w)) return nullptr;
            window = std::move(w);
        }
        return window;
    }
};

// The file's bytes of the saved spans, each checked once, before decoding passes into it:
// a file changed since its index was saved is found before what it decodes is served.
struct SavedSpans {
    struct Span {
        std::int64_t out, end;   // its output
        std::int64_t from, to;   // its file bytes
        std::uint32_t crc;       // theirs, as saved
    };
    std::vector<Span> spans;                    // ascending and contiguous in output
    std::unique_ptr<std::atomic<bool>[]> fits;  // checked and found as saved

    // Whether every span that output [from, to) touches holds its saved file bytes, and
    // so do the spans whose output lies within a back reference's reach (kAccessWindow
    // bytes) before it: decoding from a saved point takes that history from its saved
    // window, not from the file, so a change there would go unseen in what it decodes.
    bool check(int fd, std::int64_t from, std::int64_t to) {
        from = std::max<std::int64_t>(0, from - static_cast<std::int64_t>(kAccessWindow));
        auto it = std::upper_bound(spans.begin(), spans.end(), from,
                                   [](std::int64_t t, const Span& s) { return t < s.out; });
        if (it != spans.begin()) --it;
        for (; it != spans.end() && it->out < to; ++it) {
            std::atomic<bool>& ok = fits[static_cast<std::size_t>(it - spans.begin())];
            if (ok.load()) continue;
            std::uint32_t crc = 0;
            if (!fileCrc(fd, it->from, it->to - it->from, crc) || crc != it->crc) return false;
            ok = true;
        }
        return true;
    }
};

// A point where decoding can resume: the decoder's state there (a snapshot of this
// process's own decoding) or a saved access point, and where its input goes on.
struct Checkpoint {
    std::int64_t out;                 // decompressed bytes before this point
    std::int64_t in;                  // file offset of the next compressed byte to feed
    std::int64_t member;              // the member it lies in, from 1
    std::uint32_t crc;                // CRC-32 of the member's output before this point
    // kStatePrefix bytes, then the valid staging bytes; null for a saved point. Shared with
    // the siblings' copies of the checkpoint.
    std::shared_ptr<const std::vector<unsigned char>> state;
    std::shared_ptr<PlainPoint> plain;   // a saved point
    std::shared_ptr<PlainPoint> origin;  // the saved point the member's CRC-32 and length came from
    std::uint32_t memberBase = 0;        // the member's length before the decoder's total_out counts
    bool memberStart = false;            // a member start (GzipIndex::MemberStart): `in` is its header
    bool gap = false;                    // decoding reached it from a member start, not from offset 0
};

bool byOut(std::int64_t t, const Checkpoint& c) { return t < c.out; }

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
    std::uint32_t memberBase = 0;  // the member's length before what st.total_out counts
    bool magicSeen = false;        // the last header parsed began with the two magic bytes
    // The saved point the member's CRC-32 and length were taken from: a failure before the
    // member ends may be the point's, not the file's (suspect).
    std::shared_ptr<PlainPoint> origin;
    bool suspect = false;
    bool recording = true;         // takes checkpoints (not while a span is checked)
    bool checkAll = false;         // saved points were given up: the next seek decodes to the end first
    std::shared_ptr<SavedSpans> spans;  // while saved points are in use
    std::unique_ptr<char[]> retryScratch;
    // What openSibling() copies from another thread: the members down to `fileSize`,
    // written under this lock and read by their own thread without it.
    mutable std::mutex shared;
    std::vector<Checkpoint> checkpoints;  // ascending by output offset
    bool complete = false;         // decoding reached the end without a failure, or imported
    std::shared_ptr<std::atomic<bool>> savedFailed;  // a saved point taken up failed
    int failure = kOk;             // the first failure decoding met, and its member
    std::int64_t failedMember = 0;
    std::int64_t fileSize = 0;     // bytes of the file at open()
    std::vector<MemberStart> starts;  // member starts taken up, ascending
    bool startsFailed = false;     // member starts were given up
    bool gap = false;              // decoding began at a member start: the members before are unchecked
    bool startsMismatch = false;   // the member just begun does not fit the member starts
    bool startsSuspect = false;    // a read from a member start stopped on that: decode it again

    // Whether a seek may restore `cp`: a snapshot, or a saved point once its span checks
    // out (decoded apart, the first time) while no point of its index has failed.
    bool usable(const Checkpoint& cp);
    // Decodes from `cp` to `end` apart from this decoder; true when the output's CRC-32 is
    // `spanCrc` and, at the content's end `size`, the content ends there.
    bool spanChecks(const Checkpoint& cp, std::int64_t end, std::uint32_t spanCrc, std::int64_t size);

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
    // member header, or the file ends before its two magic bytes; magicSeen tells whether
    // they were there, a header with a bad method or flags), kTruncated (the file ends
    // inside a header that has begun with them) or kReadError.
    int parseHeader() {
        magicSeen = false;
        int b[4];
        for (int k = 0; k < 4; ++k) {
            b[k] = nextByte();
            if (b[k] == -2) return kReadError;
            if (b[k] < 0) return k < 2 ? kCorrupt : kTruncated;
            if (k == 1 && (b[0] != 0x1F || b[1] != 0x8B)) return kCorrupt;
        }
        magicSeen = true;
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
        memberBase = 0;
        origin = nullptr;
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
        if (trailer[1] != static_cast<std::uint32_t>(memberBase + st.total_out)) return kBadLength;
        const std::int64_t header = inputOffset - st.avail_in;
        const int r = parseHeader();
        // Bytes that start no member are ignored, as gzip does; a damaged header is damage.
        if (r == kCorrupt && !magicSeen) return kEnd;
        if (r == kTruncated || r == kCorrupt) ++member;
        if (r != kOk) return r;
        if (!starts.empty() && !fitsStarts(header, member + 1)) startsMismatch = true;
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
        Checkpoint cp{pos, inputOffset - st.avail_in, member, crc, std::move(state), nullptr, origin, memberBase};
        cp.gap = gap;
        std::lock_guard<std::mutex> lock(shared);
        checkpoints.insert(std::upper_bound(checkpoints.begin(), checkpoints.end(), pos, byOut), std::move(cp));
    }

    // Takes a checkpoint when the decoder is kCheckpointSpacing or more past the last.
    // Returns false when memory runs out.
    bool maybeCheckpoint() {
        if (!recording) return true;
        if (gap) {
            // From a member start: between the points around pos, far enough from both.
            auto next = std::upper_bound(checkpoints.begin(), checkpoints.end(), pos, byOut);
            if (pos - std::prev(next)->out < kCheckpointSpacing ||
                (next != checkpoints.end() && next->out - pos < kCheckpointSpacing))
                return true;
        } else {
            // Decoding from offset 0 records past the last point of its kind (member starts
            // and what decoding from them records do not count).
            auto last = checkpoints.rbegin();
            while (last->memberStart || last->gap) ++last;  // the first checkpoint is neither
            if (pos - last->out < kCheckpointSpacing) return true;
        }
        if (st.block_state >= ISAL_BLOCK_INPUT_DONE) return true;  // between members
        try {
            snapshot();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Puts the decoder at `cp`; false when a saved point's window cannot be read or taken.
    bool restore(const Checkpoint& cp) {
        if (cp.memberStart) return restoreMemberStart(cp);
        gap = cp.gap;
        inputOffset = cp.in;
        bufferStart = cp.in;
        st.next_in = in.get();
        st.avail_in = 0;
        endOfInput = false;
        if (cp.plain) {
            // Plain data: a fresh raw decoder, the bits of the point's first byte that belong
            // to it, and the window as its history.
            const SavedPoint& p = cp.plain->saved;
            const std::shared_ptr<const std::string> window = cp.plain->loadWindow();
            if (!window) return false;
            isal_inflate_reset(&st);
            st.crc_flag = ISAL_DEFLATE;
            if (p.bits > 0) {
                inputOffset = bufferStart = cp.in - 1;
                const int c = nextByte();
                if (c < 0) return false;
                st.read_in = static_cast<std::uint64_t>(c) >> (8 - p.bits);
                st.read_in_length = p.bits;
            }
            if (isal_inflate_set_dict(&st, reinterpret_cast<std::uint8_t*>(const_cast<char*>(window->data())),
                                      static_cast<std::uint32_t>(window->size())) != COMP_OK)
                return false;
            memberBase = p.memberLength;
            origin = cp.plain;
        } else {
            const std::vector<unsigned char>& state = *cp.state;
            std::memcpy(&st, state.data(), kStatePrefix);
            std::memcpy(st.tmp_out_buffer, state.data() + kStatePrefix, state.size() - kStatePrefix);
            st.next_in = in.get();
            st.avail_in = 0;
            memberBase = cp.memberBase;
            origin = cp.origin;
        }
        pos = cp.out;
        member = cp.member;
        crc = cp.crc;
        ended = false;
        status = kOk;
        return true;
    }

    // Puts the decoder at a member's header: a fresh member, nothing before it needed.
    bool restoreMemberStart(const Checkpoint& cp) {
        inputOffset = bufferStart = cp.in;
        st.next_in = in.get();
        st.avail_in = 0;
        endOfInput = false;
        if (parseHeader() != kOk) return false;
        resetDecoder();
        pos = cp.out;
        member = cp.member;
        ended = false;
        status = kOk;
        gap = true;
        return true;
    }

    // Whether the member whose header began at file offset `header`, about to be member
    // `number` at pos, fits the member starts.
    bool fitsStarts(std::int64_t header, std::int64_t number) const {
        auto it = std::lower_bound(starts.begin(), starts.end(), header,
                                   [](const MemberStart& s, std::int64_t in) { return s.in < in; });
        if (it == starts.end() || it->in != header) return !gap;  // a member the starts do not list
        return it->out == pos && it->member == number;
    }

    // Gives the member starts up, and the checkpoints decoding from one recorded.
    void dropStarts() {
        std::lock_guard<std::mutex> lock(shared);
        std::vector<Checkpoint> own;
        for (const Checkpoint& cp : checkpoints)
            if (!cp.memberStart && !cp.gap) own.push_back(cp);
        checkpoints = std::move(own);
        starts.clear();
        startsFailed = true;
    }

    // Decoding fails; after corrupt deflate data the content ends where it stopped.
    void stop(int why) {
        if (origin) {
            // Not yet the file's failure: it is checked again without the saved point.
            status = why;
            pos = -1;
            suspect = true;
            return;
        }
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
            if (spans && !spans->check(fd, pos, pos + static_cast<std::int64_t>(chunk))) {
                // The file is not what its saved index was made for: see readChecked().
                status = kCorrupt;
                pos = -1;
                suspect = true;
                break;
            }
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
                    // From a member start, the members before were not checked.
                    if (gap) continue;
                    std::lock_guard<std::mutex> lock(shared);
                    size = pos;
                    complete = true;
                    continue;
                }
                if (r != kOk) {
                    stop(r);
                    break;
                }
                if (startsMismatch) {
                    startsMismatch = false;
                    const bool fromStart = gap;
                    dropStarts();
                    if (fromStart) {
                        // What this read gave lies where the starts said: decode it again.
                        status = kCorrupt;
                        pos = -1;
                        suspect = startsSuspect = true;
                        break;
                    }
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

    // Stops using saved points: one did not fit the file, or a failure came after one.
    // Either the saved index or the file is not what it was, and only the file's own checks
    // tell which: the next seek decodes the content to its end from this decoder's own
    // checkpoints, as a decoder without a saved index does, and meets the failure there if
    // the file has one.
    void abandonSaved() {
        std::lock_guard<std::mutex> lock(shared);
        if (savedFailed) *savedFailed = true;
        std::vector<Checkpoint> own;
        for (const Checkpoint& cp : checkpoints)
            if (!cp.plain && !cp.origin) own.push_back(cp);
        checkpoints = std::move(own);
        spans = nullptr;
        size = -1;
        complete = false;
        origin = nullptr;
        suspect = false;
        pos = -1;
        checkAll = true;
    }

    int seekOnce(std::int64_t target, char* scratch) {
        if (checkAll) {
            // Until the content decodes to its end, every seek meets its failure again.
            checkAll = false;
            const int r = seekOnce(std::numeric_limits<std::int64_t>::max(), scratch);
            if (r < 0) {
                checkAll = true;
                return r;
            }
        }
        auto cp = std::upper_bound(checkpoints.begin(), checkpoints.end(), target, byOut);
        --cp;  // the first checkpoint is at 0 and target >= 0
        // The end is found by decoding every member: not from a member start.
        const bool toEnd = target == std::numeric_limits<std::int64_t>::max();
        if (toEnd)
            while (cp->memberStart || cp->gap) --cp;
        if (pos < cp->out || pos > target || (toEnd && gap)) {
            if (cp->memberStart && !restore(*cp)) {
                dropStarts();
                pos = -1;
                return seekOnce(target, scratch);
            }
            if (!cp->memberStart && (!usable(*cp) || !restore(*cp))) {
                abandonSaved();
                return seekOnce(target, scratch);
            }
        }
        while (pos < target) {
            std::size_t n = read(scratch, static_cast<std::size_t>(std::min<std::int64_t>(kMaxCall, target - pos)));
            if (n == 0 || status != kOk) return status;  // ended or failed (pos is then -1)
        }
        status = kOk;
        return kOk;
    }

    int seek(std::int64_t target, char* scratch) {
        for (;;) {
            const int r = seekOnce(target, scratch);
            if (!suspect) return r;
            giveUpSuspect();
        }
    }

    // After a failure that may not be the file's: decodes again without what it came from.
    void giveUpSuspect() {
        if (startsSuspect) {
            // The member starts are already given up.
            startsSuspect = suspect = false;
            return;
        }
        abandonSaved();
    }

    // read(), with a failure that may be a saved point's checked without saved points.
    std::size_t readChecked(char* dst, std::size_t want) {
        for (;;) {
            const std::int64_t at = pos;
            const std::size_t n = read(dst, want);
            if (!suspect) return n;
            giveUpSuspect();
            if (!retryScratch) retryScratch.reset(new char[kMaxCall]);
            if (seek(at, retryScratch.get()) != kOk) return 0;
        }
    }
};

GzipIndex::GzipIndex() : impl_(new Impl) {}

GzipIndex::~GzipIndex() = default;

int GzipIndex::open(const char* path) {
    // Non-blocking, so that a FIFO cannot hold the open; only a regular file is read.
    return open(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

int GzipIndex::open(int fd) {
    Impl& s = *impl_;
    if (s.fd >= 0) {
        if (fd >= 0) ::close(fd);
        return kReadError;
    }
    s.fd = fd;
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
        s.savedFailed = o.savedFailed;
        s.spans = o.spans;
        s.failure = o.failure;
        s.failedMember = o.failedMember;
        s.starts = o.starts;
        s.startsFailed = o.startsFailed;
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
    return impl_->fd < 0 ? 0 : impl_->readChecked(dst, want);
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
    for (const Checkpoint& cp : impl_->checkpoints) {
        if (cp.state) total += cp.state->capacity();
        if (cp.plain) total += sizeof(PlainPoint) + kAccessWindow;
    }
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

bool GzipIndex::Impl::usable(const Checkpoint& cp) {
    if (!cp.plain) return true;
    if (cp.plain->anyFailed->load()) return false;
    const int verdict = cp.plain->verdict.load();
    if (verdict != 0) return verdict > 0;
    const bool ok = spanChecks(cp, cp.plain->spanEnd, cp.plain->saved.spanCrc, size);
    if (ok)
        cp.plain->verdict = 1;
    else
        cp.plain->fail();
    return ok;
}

bool GzipIndex::Impl::spanChecks(const Checkpoint& cp, std::int64_t end, std::uint32_t spanCrc,
                                 std::int64_t contentSize) {
    try {
        Impl probe;
        probe.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (probe.fd < 0) return false;
        probe.fileSize = fileSize;
        probe.in.reset(new unsigned char[kInputChunk]);
        probe.recording = false;
        isal_inflate_init(&probe.st);
        probe.checkpoints.push_back(cp);
        if (!probe.restore(cp)) return false;
        std::unique_ptr<char[]> scratch(new char[kMaxCall]);
        std::uint32_t got = 0;
        std::int64_t left = end - cp.out;
        while (left > 0) {
            const std::size_t n = probe.read(scratch.get(), static_cast<std::size_t>(std::min<std::int64_t>(kMaxCall, left)));
            got = continueCrc(got, scratch.get(), n);
            left -= static_cast<std::int64_t>(n);
            if (n == 0 || probe.status != kOk) break;
        }
        bool fits = left == 0 && probe.status == kOk && got == spanCrc;
        if (fits && end == contentSize) {
            char past;
            fits = probe.read(&past, 1) == 0 && probe.status == kEnd;
        }
        inflated += probe.inflated;
        return fits;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool GzipIndex::importSavedPoints(const std::vector<SavedPoint>& points, std::int64_t size,
                                  std::shared_ptr<const SavedWindows> windows) {
    Impl& s = *impl_;
    if (s.fd < 0 || points.empty() || points.front().out != 0 || size < 0) return false;
    // A size this decoder has found, and where it stands, must agree.
    if ((s.size >= 0 && s.size != size) || s.pos > size) return false;
    auto failed = std::make_shared<std::atomic<bool>>(false);
    std::vector<Checkpoint> imported;
    imported.reserve(points.size());
    // The first checkpoint stays this decoder's own: there is always one to fall back on.
    imported.push_back(s.checkpoints.front());
    for (std::size_t k = 1; k < points.size(); ++k) {
        const SavedPoint& p = points[k];
        if (p.out <= points[k - 1].out || p.out > size || p.in < 0 || p.in > s.fileSize || p.bits < 0 || p.bits > 7)
            return false;
        const std::int64_t end = k + 1 < points.size() ? points[k + 1].out : size;
        Checkpoint cp{p.out, p.in, p.member, p.memberCrc, nullptr, std::make_shared<PlainPoint>(p, end, windows, failed),
                      nullptr, 0};
        imported.push_back(std::move(cp));
    }
    // The size is taken on trust by seeks from the end: the last span is checked first.
    const Checkpoint& last = imported.back();
    if (!s.spanChecks(last, size, last.plain ? last.plain->saved.spanCrc : points.front().spanCrc, size)) return false;
    if (last.plain) last.plain->verdict = 1;
    auto spans = std::make_shared<SavedSpans>();
    spans->spans.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const bool last = k + 1 == points.size();
        const SavedSpans::Span span{points[k].out, last ? size : points[k + 1].out, spanStart(points[k].in, points[k].bits),
                                    last ? s.fileSize : spanStart(points[k + 1].in, points[k + 1].bits), points[k].inCrc};
        if (span.to < span.from || span.from < 0 || span.to > s.fileSize) return false;
        spans->spans.push_back(span);
    }
    spans->fits.reset(new std::atomic<bool>[points.size()]);
    for (std::size_t k = 0; k < points.size(); ++k) spans->fits[k] = false;
    // Member starts stay: they need nothing from the decoding they are merged with.
    for (const Checkpoint& cp : s.checkpoints)
        if (cp.memberStart) imported.push_back(cp);
    std::stable_sort(imported.begin(), imported.end(),
                     [](const Checkpoint& a, const Checkpoint& b) { return a.out < b.out; });
    std::lock_guard<std::mutex> lock(s.shared);
    s.checkpoints = std::move(imported);
    s.size = size;
    s.complete = true;
    s.savedFailed = std::move(failed);
    s.spans = std::move(spans);
    return true;
}

bool GzipIndex::savedPointsFailed() const {
    std::lock_guard<std::mutex> lock(impl_->shared);
    return impl_->savedFailed && impl_->savedFailed->load();
}

bool GzipIndex::addMemberStarts(const std::vector<MemberStart>& starts) {
    Impl& s = *impl_;
    if (s.fd < 0 || starts.empty()) return false;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const MemberStart& m = starts[k];
        if (m.in <= 0 || m.in >= s.fileSize || m.out <= 0 || m.member < 2) return false;
        if (k > 0 && (m.in <= starts[k - 1].in || m.out <= starts[k - 1].out || m.member <= starts[k - 1].member))
            return false;
    }
    std::vector<Checkpoint> merged;
    {
        std::lock_guard<std::mutex> lock(s.shared);
        merged.reserve(s.checkpoints.size() + starts.size());
        merged = s.checkpoints;
    }
    for (const MemberStart& m : starts) {
        Checkpoint cp{m.out, m.in, m.member, 0, nullptr, nullptr, nullptr, 0};
        cp.memberStart = true;
        merged.push_back(std::move(cp));
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Checkpoint& a, const Checkpoint& b) { return a.out < b.out; });
    std::lock_guard<std::mutex> lock(s.shared);
    s.checkpoints = std::move(merged);
    s.starts = starts;
    return true;
}

void GzipIndex::dropMemberStarts() {
    Impl& s = *impl_;
    if (s.fd < 0) return;
    const bool standsInGap = s.gap;
    s.dropStarts();
    if (standsInGap) s.pos = -1;  // the next seek starts again from a checkpoint of its own
}

bool GzipIndex::memberStartsFailed() const {
    std::lock_guard<std::mutex> lock(impl_->shared);
    return impl_->startsFailed;
}

}  // namespace util
}  // namespace kavro
