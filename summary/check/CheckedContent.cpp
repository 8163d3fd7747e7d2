/*
 * Serves a file's content to a parse as a streambuf, gunzipping it when it begins with the gzip
 * magic and hashing it with SHA-1 up to a checksum marker. A producer, run by a helper thread or
 * by the parse itself, fills blocks taken from free_ and queues them on ready_; underflow lends
 * the parse one block at a time and gives the last one back. produce steps a phase machine from
 * Start to Plain or Gzip and on to Done. finish drops what the parse left, lets the producer read
 * the rest, and returns the outcome with its gzip faults.
 */
#include "summary/check/CheckedContent.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "minimxml/ByteClasses.hpp"
#include "summary/check/StoredOffset.hpp"
#include "util/SHA1.hpp"

namespace kavro {
namespace summary {

namespace {

// The hash ends at one of these markers: the sha1 one when the content's first 4096 bytes hold
// "<mzXML", else fileChecksum.
constexpr std::string_view kMarkers[] = {"<fileChecksum>", "<sha1>"};
// The length of "<fileChecksum>", the longer marker; the carry keeps this many bytes so that a
// marker split between blocks is still found.
constexpr std::size_t kLongestMarker = 14;
// Raw bytes per read() into the inflater's input, 1 MiB; the first read of this size also decides
// between gzip and plain content.
constexpr std::size_t kRawChunk = std::size_t(1) << 20;

// Formats the 20-byte digest as 40 lowercase hex digits, high nibble first.
std::string hexDigest(const unsigned char* d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 20; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

}  // namespace

// SHA-1 of the content up to the first marker, which may straddle two blocks.
struct CheckedContent::Hasher {
    util::SHA1 sha;
    std::string carry;  // the last bytes hashed, for a marker split between blocks
    bool done = false;
    std::string_view only;  // the marker the document's root calls for, once known
    // Both stay empty when no marker appears in the content.
    std::string marker;
    std::string digest;

    // Hashes data up to and including the earliest end of the marker; once it is found, every
    // later call returns at once.
    void feed(const char* data, std::size_t size) {
        if (done || size == 0) return;
        // The marker is chosen once, from the first non-empty data, and only its first 4096 bytes
        // are searched for the mzXML root.
        if (only.empty())
            only = memmem(data, std::min<std::size_t>(size, 4096), "<mzXML", 6) ? kMarkers[1] : kMarkers[0];
        // The earliest end of a marker within this data, and which marker it is.
        std::size_t end = std::string::npos;
        std::string_view found;
        // The carry plus the first 14 bytes of data: a marker that straddles the boundary ends
        // within those bytes.
        const std::string joined = carry + std::string(data, std::min(size, kLongestMarker));
        for (std::string_view m : {only}) {
            const std::size_t at = joined.find(m);
            // Only a match ending inside the new data counts; one lying wholly in the carry was
            // already hashed and would have ended the hash then.
            if (at != std::string::npos && at + m.size() > carry.size()) {
                // The end as an offset into data: with a carry of 14 bytes, a 6-byte match at 10
                // gives 10 + 6 - 14 = 2.
                const std::size_t e = at + m.size() - carry.size();
                if (e < end) end = e, found = m;
            }
            // The full search of data finds a marker lying wholly inside it; the earlier of the
            // two ends wins.
            const void* p = memmem(data, size, m.data(), m.size());
            if (p) {
                const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(p) - data) + m.size();
                if (e < end) end = e, found = m;
            }
        }
        // The marker's own bytes are hashed too, up to its end.
        const std::size_t take = end == std::string::npos ? size : end;
        sha.update(reinterpret_cast<const unsigned char*>(data), take);
        if (end != std::string::npos) {
            sha.finish();
            digest = hexDigest(sha.digest());
            marker = std::string(found);
            done = true;
            return;
        }
        // The carry keeps the last 14 bytes seen; a short block extends the old carry, which is
        // trimmed back to 14 from the front.
        if (size >= kLongestMarker) {
            carry.assign(data + size - kLongestMarker, kLongestMarker);
        } else {
            carry.append(data, size);
            if (carry.size() > kLongestMarker) carry.erase(0, carry.size() - kLongestMarker);
        }
    }
};

// The gzip decoder and its input, while the producer inflates.
struct CheckedContent::Inflater {
    z_stream z{};
    bool initialized = false;
    std::vector<unsigned char> in;
    bool eof = false;
    std::int64_t consumedBefore = 0;  // file bytes before in[0]
    // Raw file offset where the current member began, for fault messages.
    std::int64_t memberStart = 0;

    // inflateEnd only after inflateInit2 succeeded.
    ~Inflater() {
        if (initialized) inflateEnd(&z);
    }
    // File offset of the next input byte.
    std::int64_t position() const { return consumedBefore + static_cast<std::int64_t>(z.next_in - in.data()); }
    // Whether the next input bytes begin a gzip member.
    bool atMagic() const { return z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b; }
};

// Every block starts on free_. The helper's predicate wakes it when closing, when a block is being
// filled or one is free, and its body calls produce until it reports no more or closing_ is set.
CheckedContent::CheckedContent(int fd, std::int64_t fileSize, Progress* progress, std::size_t recordMembers)
    : fd_(fd), fileSize_(fileSize), recordMembers_(recordMembers), progress_(progress), blocks_(kBlocks),
      hasher_(std::make_unique<Hasher>()), budget_(util::PrefetchBudget::process()),
      helper_(budget_, mutex_, changed_, changed_, [this] { return closing_ || fill_ || !free_.empty(); },
              [this](std::unique_lock<std::mutex>& lock) {
                  if (closing_ || producerDone_) return false;
                  // produce takes mutex_ itself in emit and elsewhere, so the lock must be
                  // released around it.
                  lock.unlock();
                  const bool more = produce();
                  lock.lock();
                  return more;
              }) {
    for (Block& b : blocks_) {
        b.data.resize(kBlockSize);
        free_.push_back(&b);
    }
    // An empty get area makes the parse's first read call underflow.
    setg(nullptr, nullptr, nullptr);
    // reading_ records joining the process-wide budget, so that leaveBudget leaves it only once.
    budget_.arrive();
    reading_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    helper_.start();
}

CheckedContent::~CheckedContent() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // closing_ is set under the lock and then notified, so a waiting helper sees it and
        // returns before the join.
        closing_ = true;
    }
    changed_.notify_all();
    helper_.join();
    leaveBudget();
    if (fd_ >= 0) ::close(fd_);
}

// Both finish and the destructor call this; the flag keeps the budget from being left twice.
void CheckedContent::leaveBudget() {
    if (reading_) budget_.leave();
    reading_ = false;
}

// Cancellation is seen only through progress; without one the check never stops early.
bool CheckedContent::stopping() const { return progress_ && progress_->cancelled(); }

// The exception that progress's poll threw takes precedence over a plain Cancelled.
void CheckedContent::raiseStop() const {
    if (stop_) std::rethrow_exception(stop_);
    throw Cancelled();
}

// Waits for a ready block or the producer's end; when no helper runs or can start, the calling
// thread produces with the lock released. Returns whether a block is ready.
bool CheckedContent::awaitBlock(std::unique_lock<std::mutex>& lock) {
    while (ready_.empty() && !producerDone_) {
        if (helper_.running() || helper_.start()) {
            changed_.wait(lock);
            continue;
        }
        // No helper: the parse makes the block itself.
        lock.unlock();
        produce();
        lock.lock();
    }
    return !ready_.empty();
}

// Called when the parse has used up its block: gives that block back, waits for the next, reports
// progress and makes the new block the get area.
CheckedContent::int_type CheckedContent::underflow() {
    // A byte still in the get area is returned without touching the queues.
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (stopping()) throw CheckCancelled();
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_) {
        // The used block goes back before waiting, so the producer has room for the next one.
        free_.push_back(current_);
        current_ = nullptr;
        changed_.notify_all();
    }
    // A helper that ended while the parse kept it waiting starts again when it may.
    if (!producerDone_ && !helper_.running()) helper_.start();
    if (!awaitBlock(lock)) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    current_ = ready_.front();
    ready_.pop_front();
    lock.unlock();
    // blockStart_ is the content offset of this block's first byte, and delivered_ the offset just
    // past it.
    blockStart_ = delivered_;
    delivered_ += static_cast<std::int64_t>(current_->size);
    if (progress_) {
        progress_->setTotal(static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize_, 0)));
        // Progress counts raw file bytes up to the block's rawEnd, and told_ never goes back.
        if (current_->rawEnd > told_) progress_->advance(static_cast<std::uint64_t>(current_->rawEnd - told_));
        told_ = std::max(told_, current_->rawEnd);
        try {
            progress_->poll();
        } catch (...) {
            // The poll's exception is kept in stop_ for raiseStop and reaches the parse as
            // CheckCancelled.
            stop_ = std::current_exception();
            throw CheckCancelled();
        }
    }
    char* base = current_->data.data();
    setg(base, base, base + current_->size);
    return traits_type::to_int_type(*base);
}

CheckedContent::pos_type CheckedContent::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    // Only a position query is answered, offset 0 from cur; any other seek fails with -1.
    if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in)) return pos_type(off_type(-1));
    return pos_type(off_type(position()));
}

// The content offset of the next byte: delivered_ between blocks, else the block's start plus the
// get pointer's distance into it.
std::int64_t CheckedContent::position() const {
    if (!current_) return delivered_;
    return blockStart_ + (gptr() - eback());
}

// Walks back over blank bytes before position within the current block and returns where that run
// starts; -1 when position lies outside the block.
std::int64_t CheckedContent::blanksBefore(std::int64_t position) const {
    if (!current_ || position < blockStart_ || position > blockStart_ + static_cast<std::int64_t>(current_->size))
        return -1;
    const char* const data = current_->data.data();
    std::int64_t k = position;
    while (k > blockStart_ && minimxml::bytes::isBlank(data[k - 1 - blockStart_])) --k;
    // At the block's start the run may go on in the block before it.
    return k == blockStart_ && blockStart_ > 0 ? -1 : k;
}

std::string CheckedContent::head() {
    // Up to 4096 bytes from the get pointer without consuming them; only the current block is
    // used, so it may be shorter. Empty at end of content.
    if (traits_type::eq_int_type(sgetc(), traits_type::eof())) return std::string();
    return std::string(gptr(), std::min<std::size_t>(4096, static_cast<std::size_t>(egptr() - gptr())));
}

CheckedContent::Outcome CheckedContent::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // draining_ makes emit drop every block from now on instead of queuing it.
    draining_ = true;
    if (current_) {
        free_.push_back(current_);
        current_ = nullptr;
    }
    setg(nullptr, nullptr, nullptr);
    // What the parse did not take goes back; the producer drops what it makes from now on.
    while (!ready_.empty()) {
        free_.push_back(ready_.front());
        ready_.pop_front();
    }
    changed_.notify_all();
    // With draining set nothing is queued, so this returns only once producerDone_ is set, after
    // the rest of the file has been read and hashed.
    awaitBlock(lock);
    lock.unlock();
    // The helper is joined before the budget is left.
    helper_.join();
    leaveBudget();
    // The bytes read after the parse stopped count too.
    if (progress_ && rawRead_ > told_) {
        progress_->advance(static_cast<std::uint64_t>(rawRead_ - told_));
        told_ = rawRead_;
    }
    outcome_.marker = hasher_->marker;
    outcome_.digest = hasher_->digest;
    return outcome_;
}

// read() is retried on EINTR; 0 is end of file. On failure the errno text goes to
// outcome_.readError and -1 returns.
long CheckedContent::readFile(unsigned char* dst, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, dst, size);
        if (n >= 0) {
            rawRead_ += n;
            return static_cast<long>(n);
        }
        if (errno == EINTR) continue;
        outcome_.readError = std::strerror(errno);
        return -1;
    }
}

void CheckedContent::hash(const char* data, std::size_t size) { hasher_->feed(data, size); }

// Queues fill_ once it is full, or when forced for the last partial block; an empty block is never
// queued. Then takes the next free block as fill_.
void CheckedContent::emit(bool force) {
    Block* const block = fill_;
    if (!block || (block->size < kBlockSize && !force)) return;
    if (block->size == 0) return;
    // emitted_ rises even while draining, which is what ends produce's loop.
    ++emitted_;
    // The raw bytes read so far, which progress reports once the parse reaches this block.
    block->rawEnd = rawRead_;
    outcome_.contentBytes += static_cast<std::int64_t>(block->size);
    std::lock_guard<std::mutex> lock(mutex_);
    if (draining_) {
        // The parse has stopped: the block goes straight back.
        block->size = 0;
        return;
    }
    ready_.push_back(block);
    changed_.notify_all();
    fill_ = nullptr;
    // With no free block fill_ stays null until the parse gives one back and produce takes it.
    if (free_.empty()) return;
    fill_ = free_.front();
    free_.pop_front();
    fill_->size = 0;
}

// Runs phase steps until one block is emitted or the content ends, and returns true while more
// remains. At the end it queues the partial block, gives fill_ back and sets producerDone_.
bool CheckedContent::produce() {
    if (phase_ == Phase::Done) return false;
    if (!fill_) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return true;  // never: whoever calls has given a block back
        fill_ = free_.front();
        free_.pop_front();
        fill_->size = 0;
    }
    const std::uint64_t emitted = emitted_;
    // Each step emits at most once, so a call yields one block unless the content ends first.
    while (phase_ != Phase::Done && emitted_ == emitted) {
        if (phase_ == Phase::Start)
            startStep();
        else if (phase_ == Phase::Plain)
            plainStep();
        else
            gzipStep();
    }
    if (phase_ != Phase::Done) return true;
    // The zlib state is freed before the final emit.
    inflater_.reset();
    emit(true);
    std::lock_guard<std::mutex> lock(mutex_);
    // fill_ goes back unless free_ already holds it, so no block is listed twice.
    if (fill_ && std::find(free_.begin(), free_.end(), fill_) == free_.end()) free_.push_back(fill_);
    fill_ = nullptr;
    producerDone_ = true;
    changed_.notify_all();
    return false;
}

// Reads the first 1 MiB once: the gzip magic 1f 8b starts a gzip decode of it, other bytes go
// straight into the first block as plain content, and an empty file ends at once.
void CheckedContent::startStep() {
    auto g = std::make_unique<Inflater>();
    g->in.resize(kRawChunk);
    const long n = readFile(g->in.data(), g->in.size());
    if (n >= 2 && g->in[0] == 0x1f && g->in[1] == 0x8b) {
        outcome_.gzip = true;
        // Window bits 15 plus 16: a 32 KiB window, with zlib decoding the gzip header and trailer.
        if (inflateInit2(&g->z, 15 + 16) != Z_OK) {
            outcome_.faults.push_back({"gzip-corrupt", "gzip decoder could not start", 0, true});
            phase_ = Phase::Done;
            return;
        }
        g->initialized = true;
        g->z.next_in = g->in.data();
        g->z.avail_in = static_cast<uInt>(n);
        outcome_.members = 1;
        // The first member starts at raw byte 0 and at the content bytes already emitted, recorded
        // while fewer than recordMembers_ starts are held.
        if (outcome_.memberStarts.size() < recordMembers_) outcome_.memberStarts.push_back({0, outcome_.contentBytes});
        inflater_ = std::move(g);
        phase_ = Phase::Gzip;
    } else if (n > 0) {
        std::memcpy(fill_->data.data(), g->in.data(), static_cast<std::size_t>(n));
        fill_->size = static_cast<std::size_t>(n);
        // Plain bytes are hashed as they enter the block.
        hash(fill_->data.data(), fill_->size);
        phase_ = Phase::Plain;
        emit(false);
    } else {
        phase_ = Phase::Done;
    }
}

// Reads straight into fill_'s free room; end of file or a failed read ends the content, and
// cancellation ends it early.
void CheckedContent::plainStep() {
    if (stopping()) {
        phase_ = Phase::Done;
        return;
    }
    const std::size_t room = kBlockSize - fill_->size;
    const long n = readFile(reinterpret_cast<unsigned char*>(fill_->data.data() + fill_->size), room);
    if (n <= 0) {
        phase_ = Phase::Done;
        return;
    }
    hash(fill_->data.data() + fill_->size, static_cast<std::size_t>(n));
    fill_->size += static_cast<std::size_t>(n);
    emit(false);
}

// One inflate call into fill_'s free room, then the handling of member ends and damage; members
// are followed while each ends where the next begins with the magic.
void CheckedContent::gzipStep() {
    Inflater& g = *inflater_;
    z_stream& z = g.z;
    // Where each member begins, while the first few are asked for.
    const auto started = [&](std::int64_t raw) {
        // The content offset counts the bytes already emitted plus those in fill_.
        if (outcome_.memberStarts.size() < recordMembers_)
            outcome_.memberStarts.push_back({raw, outcome_.contentBytes + static_cast<std::int64_t>(filled())});
    };
    const auto fault = [&](const char* code, const std::string& message) {
        outcome_.faults.push_back({code, message + " (member " + std::to_string(outcome_.members) + " at byte " +
                                             std::to_string(g.memberStart) + ")",
                                   g.memberStart, true});
    };
    // Refills the input with what is left of it first; false at the end of the file.
    const auto refill = [&]() -> bool {
        if (g.eof) return false;
        const std::size_t left = z.avail_in;
        // The consumed prefix moves into consumedBefore, so that position() stays a file offset
        // after the shift.
        g.consumedBefore += static_cast<std::int64_t>(z.next_in - g.in.data());
        std::memmove(g.in.data(), z.next_in, left);
        const long n = readFile(g.in.data() + left, g.in.size() - left);
        if (n <= 0) g.eof = true;
        z.next_in = g.in.data();
        z.avail_in = static_cast<uInt>(left + (n > 0 ? static_cast<std::size_t>(n) : 0));
        return n > 0;
    };
    // The next member, when the next bytes begin one.
    const auto nextMember = [&]() -> bool {
        // Only the gzip magic starts a member; inflateReset keeps the z_stream for it.
        if (!g.atMagic()) return false;
        g.memberStart = g.position();
        ++outcome_.members;
        started(g.memberStart);
        inflateReset(&z);
        return true;
    };
    if (stopping()) {
        phase_ = Phase::Done;
        return;
    }
    // No input is left and none can be read: the file ended inside a member. readError tells a
    // failed read from a short file.
    if (z.avail_in == 0 && !refill()) {
        if (!outcome_.readError.empty())
            fault("gzip-truncated", "gzip file could not be read after byte " + std::to_string(rawRead_) + ": " +
                                        outcome_.readError);
        else
            fault("gzip-truncated", "gzip data end early, where the file ends at byte " + std::to_string(fileSize_));
        phase_ = Phase::Done;
        return;
    }
    char* out = fill_->data.data() + fill_->size;
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(kBlockSize - fill_->size);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - out);
    // Hashed before emit, so the digest follows the content in order.
    hash(out, produced);
    fill_->size += produced;
    emit(false);
    // Z_BUF_ERROR with no input left only means more must be read, which the next step's refill
    // does.
    if (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_in == 0)) return;
    if (rc == Z_STREAM_END) {
        // Another member follows when the next bytes begin with the gzip magic.
        if (z.avail_in < 2) refill();
        // Nothing follows the member: the content ends there.
        if (z.avail_in == 0) {
            phase_ = Phase::Done;
            return;
        }
        if (nextMember()) return;
        // The bytes after the member are reported as trailing data and are not decoded.
        g.memberStart = g.position();
        outcome_.faults.push_back({"gzip-trailing",
                                   "the last " + bytesText(fileSize_ - g.memberStart) + " of the file, from byte " +
                                       std::to_string(g.memberStart) + " on, follow gzip member " +
                                       std::to_string(outcome_.members) + " but are none, and are ignored",
                                   g.memberStart, false});
        phase_ = Phase::Done;
        return;
    }
    // zlib's messages for a bad CRC-32 and a bad length field; both come after the member's data
    // were inflated whole.
    const bool crcFault = rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect data check") == 0;
    if (crcFault) {
        fault("gzip-crc", "gzip data are damaged: CRC mismatch");
    } else if (rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect length check") == 0) {
        fault("gzip-length", "gzip data are damaged: length mismatch");
    } else {
        // Any other damage leaves no known member end, so decoding stops.
        fault("gzip-corrupt", std::string("gzip data are damaged: ") + (z.msg ? z.msg : "invalid deflate data"));
        phase_ = Phase::Done;
        return;
    }
    // The member's data were whole: after its trailer the next member is checked too.
    if (crcFault) {  // the length field after the CRC is still unread
        if (z.avail_in < 4) refill();
        // Up to 4 bytes are skipped, fewer when the file ends first.
        const uInt skip = z.avail_in < 4 ? z.avail_in : 4;
        z.next_in += skip;
        z.avail_in -= skip;
    }
    if (z.avail_in < 2) refill();
    // No magic after the trailer ends the content without a trailing fault.
    if (!nextMember()) phase_ = Phase::Done;
}

}  // namespace summary
}  // namespace kavro
