#include "util/gzip/random_access_compressed_streambuf.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <unistd.h>

#include "util/gzip/gzip_index.hpp"
#include "util/gzip/gzip_read_ahead.hpp"

namespace kavro {
namespace util {

namespace {

constexpr std::size_t kOutputCapacity = 262144;  // get area
constexpr std::size_t kFirstFill = 16384;        // first refill after open or a seek
constexpr std::size_t kKeepBehind = 32768;       // bytes kept before a refill that starts the buffer over
constexpr std::int64_t kReadAheadAfter = 524288; // bytes read in order before inflating ahead

static_assert(kKeepBehind + 2 * kFirstFill <= kOutputCapacity, "room for a refill after what is kept");
static_assert(kOutputCapacity >= GzipIndex::kMaxCall, "the get area is the index's scratch space");
static_assert(kOutputCapacity <= GzipReadAhead::kChunk, "a refill is one take of the read-ahead");

}  // namespace

struct random_access_compressed_streambuf::Impl {
    GzipIndex index;
    GzipReadAhead ahead{index};          // stopped before the index goes
    bool readAhead = true;               // gzip_index_options::readAhead
    std::int64_t inOrder = 0;            // bytes the decoder gave in order since it was last put elsewhere
    std::unique_ptr<char[]> scratch;     // for a seek of the index that keeps the get area
    std::string path;
    std::function<void()> watcher;       // told after decoding (watchDecoding)
    bool open = false;
    int failure = GzipIndex::kOk;        // the decoder's failure, raised by every later call
    std::int64_t failedMember = 0;       // the member it lies in
    std::unique_ptr<char[]> out;
    std::int64_t getAreaPos = 0;         // decompressed offset of out[0]
    std::int64_t pendingSeek = -1;       // target to reach at the next underflow, -1 for none
    std::size_t fillLimit = kFirstFill;  // bytes the next sequential refill asks for
    std::size_t readWanted = 0;          // bytes still wanted by the read in progress

    // Bytes a refill should produce beyond the target: `base`, or more when a read
    // in progress wants more.
    std::size_t fillSize(std::size_t base) const {
        return std::min(kOutputCapacity, std::max(base, readWanted));
    }

    // Scratch space of GzipIndex::seek that is not the get area.
    char* seekScratch() {
        if (!scratch) scratch.reset(new char[GzipIndex::kMaxCall]);
        return scratch.get();
    }

    // What the index says about itself; the read-ahead may be in it.
    template <class F>
    auto ask(F f) {
        std::lock_guard<std::mutex> lock(ahead.indexMutex());
        return f(index);
    }

    // Tells the watcher that decoding went on.
    void decoded() {
        if (watcher) watcher();
    }

    // Remembers a failure of the decoder (a code below zero) and raises it.
    [[noreturn]] void fail(int code) {
        failure = code;
        failedMember = index.member();
        raise();
    }

    // Raises the remembered failure: the file as read is not what was written, so
    // nothing more is served from it.
    [[noreturn]] void raise() const {
        if (failure == GzipIndex::kNoMemory) throw std::bad_alloc();
        const std::string member = std::to_string(failedMember);
        std::string what;
        switch (failure) {
            case GzipIndex::kBadCrc: what = "gzip data are damaged (CRC mismatch, member " + member + ")"; break;
            case GzipIndex::kBadLength: what = "gzip data are damaged (length mismatch, member " + member + ")"; break;
            case GzipIndex::kCorrupt: what = "gzip data are damaged (invalid deflate data, member " + member + ")"; break;
            case GzipIndex::kTruncated: what = "gzip data end early (member " + member + ")"; break;
            default: what = "gzip file could not be read"; break;
        }
        throw gzip_data_error("[random_access_compressed_streambuf] " + what + ": " + path);
    }
};

random_access_compressed_streambuf::random_access_compressed_streambuf(const char* path,
                                                                       std::ios_base::openmode mode)
    : random_access_compressed_streambuf(path, mode, gzip_index_options()) {}

random_access_compressed_streambuf::random_access_compressed_streambuf(const char* path,
                                                                       std::ios_base::openmode mode,
                                                                       const gzip_index_options& options)
    : impl_(new Impl) {
    Impl& s = *impl_;
    s.readAhead = options.readAhead;
    setg(nullptr, nullptr, nullptr);
    if (!(mode & std::ios_base::binary) || path == nullptr) return;
    s.path = path;
    if (s.index.open(path) != GzipIndex::kOk) return;
    s.out.reset(new char[kOutputCapacity]);
    s.open = true;
    setg(s.out.get(), s.out.get(), s.out.get());
}

random_access_compressed_streambuf::random_access_compressed_streambuf(int fd, const char* path,
                                                                       const gzip_index_options& options) try
    : impl_(new Impl) {
    Impl& s = *impl_;
    s.readAhead = options.readAhead;
    setg(nullptr, nullptr, nullptr);
    s.path = path ? path : "";
    // Everything that may fail comes first: once the index holds fd, nothing throws.
    s.out.reset(new char[kOutputCapacity]);
    if (s.index.open(fd) != GzipIndex::kOk) {
        s.out.reset();
        return;
    }
    s.open = true;
    setg(s.out.get(), s.out.get(), s.out.get());
} catch (...) {
    if (fd >= 0) ::close(fd);
}

random_access_compressed_streambuf::random_access_compressed_streambuf() : impl_(new Impl) {
    setg(nullptr, nullptr, nullptr);
}

std::unique_ptr<random_access_compressed_streambuf> random_access_compressed_streambuf::sibling() const {
    const Impl& from = *impl_;
    if (!from.open) return nullptr;
    std::unique_ptr<random_access_compressed_streambuf> made(new random_access_compressed_streambuf());
    Impl& s = *made->impl_;
    s.readAhead = from.readAhead;
    s.path = from.path;
    const int r = s.index.openSibling(from.index);
    if (r == GzipIndex::kReadError) return nullptr;
    if (r != GzipIndex::kOk) {
        s.failure = r;
        s.failedMember = s.index.member();
    }
    s.out.reset(new char[kOutputCapacity]);
    s.open = true;
    made->setg(s.out.get(), s.out.get(), s.out.get());
    return made;
}

random_access_compressed_streambuf::~random_access_compressed_streambuf() = default;

bool random_access_compressed_streambuf::is_open() const {
    return impl_->open;
}

std::vector<std::int64_t> random_access_compressed_streambuf::checkpointOffsets() const {
    return impl_->ask([](const GzipIndex& index) { return index.checkpointOffsets(); });
}

std::size_t random_access_compressed_streambuf::checkpointBytes() const {
    return impl_->ask([](const GzipIndex& index) { return index.checkpointBytes(); });
}

std::int64_t random_access_compressed_streambuf::inflatedBytes() const {
    return impl_->ask([](const GzipIndex& index) { return index.inflatedBytes(); });
}

void random_access_compressed_streambuf::watchDecoding(std::function<void()> watcher) {
    impl_->watcher = std::move(watcher);
}

int random_access_compressed_streambuf::fileDescriptor() const {
    return impl_->open ? impl_->index.fileDescriptor() : -1;
}

bool random_access_compressed_streambuf::failed() const {
    return impl_->failure != GzipIndex::kOk;
}

bool random_access_compressed_streambuf::decodedWhole() {
    Impl& s = *impl_;
    // Asked after every refill: the index's lock, which the read-ahead holds while it
    // inflates, is taken only once it can be complete.
    if (!s.ahead.active()) return s.index.complete();
    return s.ahead.finished() && s.ask([](const GzipIndex& index) { return index.complete(); });
}

std::int64_t random_access_compressed_streambuf::contentSize() const {
    return impl_->ask([](const GzipIndex& index) { return index.size(); });
}

bool random_access_compressed_streambuf::importSavedPoints(const std::vector<SavedPoint>& points, std::int64_t size,
                                                           std::shared_ptr<const SavedWindows> windows) {
    Impl& s = *impl_;
    if (!s.open) return false;
    s.ahead.stop();
    return s.index.importSavedPoints(points, size, std::move(windows));
}

bool random_access_compressed_streambuf::savedPointsFailed() const {
    return impl_->index.savedPointsFailed();
}

void random_access_compressed_streambuf::stopReadAhead() {
    impl_->ahead.stop();
}

bool random_access_compressed_streambuf::addMemberStarts(const std::vector<GzipIndex::MemberStart>& starts) {
    Impl& s = *impl_;
    if (!s.open) return false;
    s.ahead.stop();
    return s.index.addMemberStarts(starts);
}

void random_access_compressed_streambuf::dropMemberStarts() {
    Impl& s = *impl_;
    if (!s.open) return;
    s.ahead.stop();
    // The decoder may stand where a member start put it: the next read seeks again.
    const std::int64_t current = s.pendingSeek >= 0 ? s.pendingSeek : s.getAreaPos + (gptr() - eback());
    s.index.dropMemberStarts();
    s.inOrder = 0;
    s.pendingSeek = current;
    s.getAreaPos = current;
    setg(s.out.get(), s.out.get(), s.out.get());
}

bool random_access_compressed_streambuf::memberStartsFailed() const {
    return impl_->ask([](const GzipIndex& index) { return index.memberStartsFailed(); });
}

random_access_compressed_streambuf::int_type random_access_compressed_streambuf::underflow() {
    Impl& s = *impl_;
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!s.open) return traits_type::eof();
    if (s.failure != GzipIndex::kOk) s.raise();
    char* buf = s.out.get();

    if (s.pendingSeek < 0) {
        // While the get area has room, append to it: what was read since the last seek
        // stays there for a seek back (a spectrum read twice, headers then peaks).
        char* dst = egptr() ? egptr() : buf;
        if (static_cast<std::size_t>(buf + kOutputCapacity - dst) < kFirstFill) {
            // The last bytes stay before the new ones: a reader that looks back a little
            // (to the start tag a scan stopped after) does not send the decoder back.
            const std::size_t have = static_cast<std::size_t>(egptr() - eback());
            const std::size_t keep = std::min(have, kKeepBehind);
            std::memmove(buf, egptr() - keep, keep);
            s.getAreaPos += static_cast<std::int64_t>(have - keep);
            dst = buf + keep;
            setg(buf, dst, dst);
        }
        const std::size_t room = static_cast<std::size_t>(buf + kOutputCapacity - dst);
        const std::size_t want = std::min(room, s.fillSize(s.fillLimit));
        s.fillLimit = std::min(kOutputCapacity, s.fillLimit * 2);
        return fillFrom(dst, want);
    }

    // Serve the pending seek; the get area then starts exactly at the target, leaving
    // the rest of the buffer for the reads that follow.
    std::int64_t target = s.pendingSeek;
    s.pendingSeek = -1;
    s.getAreaPos = target;
    setg(buf, buf, buf);
    s.fillLimit = kFirstFill * 2;
    if (s.ahead.active()) {
        // A short move forward skips what the read-ahead has inflated; anything else ends it.
        if (target >= s.ahead.position() && s.ahead.skipTo(target)) return fillFrom(buf, s.fillSize(kFirstFill));
        s.ahead.stop();
    }
    const std::int64_t from = s.index.position();
    int r = s.index.seek(target, buf);
    if (r < 0) s.fail(r);
    // A short move forward goes on in order; elsewhere reading in order starts again.
    if (from < 0 || target < from || target - from > GzipIndex::kCheckpointSpacing) s.inOrder = 0;
    // The content ends first: the position stays at the target and reads end there.
    if (r != GzipIndex::kOk) {
        s.decoded();
        return traits_type::eof();
    }
    return fillFrom(buf, s.fillSize(kFirstFill));
}

// Inflates up to `want` bytes to `dst` inside the buffer and makes them the unread part
// of the get area, which begins at the buffer's start.
random_access_compressed_streambuf::int_type random_access_compressed_streambuf::fillFrom(char* dst,
                                                                                         std::size_t want) {
    Impl& s = *impl_;
    std::size_t produced = 0;
    bool taken = false;
    if (s.ahead.active()) {
        const GzipReadAhead::Taken t = s.ahead.take(dst, want);
        if (t.served) {
            produced = t.bytes;
            taken = true;
        } else {
            // The read-ahead met a failure in these bytes or right after them: the index
            // reads them again here, and fails (or not) as this read would have.
            const std::int64_t at = s.ahead.position();
            s.ahead.stop();
            s.inOrder = 0;
            const int r = s.index.seek(at, s.seekScratch());
            if (r < 0) s.fail(r);
            if (r != GzipIndex::kOk) want = 0;  // cannot happen: the content went on past `at`
        }
    }
    if (!taken) {
        produced = s.index.read(dst, want);
        // What a failing read produced is not served: it may be the end of a member whose
        // trailer does not match.
        if (s.index.status() < 0) s.fail(s.index.status());
        s.inOrder += static_cast<std::int64_t>(produced);
        if (s.readAhead && s.inOrder >= kReadAheadAfter && s.index.status() == GzipIndex::kOk) s.ahead.start();
    }
    s.decoded();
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
    if (!s.open || !(which & std::ios_base::in)) return fail;
    if (s.failure != GzipIndex::kOk) s.raise();

    std::int64_t current = s.pendingSeek >= 0 ? s.pendingSeek : s.getAreaPos + (gptr() - eback());
    if (dir == std::ios_base::cur && off == 0) return pos_type(off_type(current));

    std::int64_t base = 0;
    if (dir == std::ios_base::cur) {
        base = current;
    } else if (dir == std::ios_base::end) {
        if (s.ask([](const GzipIndex& index) { return index.size(); }) < 0) {
            // Decode to the end once; reading then continues at `current`.
            s.ahead.stop();
            s.inOrder = 0;
            char* buf = s.out.get();
            int r = s.index.seek(std::numeric_limits<std::int64_t>::max(), buf);
            s.pendingSeek = current;
            s.getAreaPos = current;
            setg(buf, buf, buf);
            if (r < 0) s.fail(r);
            if (s.index.size() < 0) return fail;
            s.decoded();
        }
        base = s.ask([](const GzipIndex& index) { return index.size(); });
    }
    std::int64_t target;
    if (__builtin_add_overflow(base, static_cast<std::int64_t>(off), &target) || target < 0) return fail;

    if (s.pendingSeek < 0 && target >= s.getAreaPos && target <= s.getAreaPos + (egptr() - eback())) {
        // Inside the get area or just past its end, where the decoder stands.
        setg(eback(), eback() + (target - s.getAreaPos), egptr());
        return pos_type(off_type(target));
    }
    s.pendingSeek = target;
    s.getAreaPos = target;
    setg(s.out.get(), s.out.get(), s.out.get());
    return pos_type(off_type(target));
}

random_access_compressed_streambuf::pos_type random_access_compressed_streambuf::seekpos(
    pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace util
}  // namespace kavro
