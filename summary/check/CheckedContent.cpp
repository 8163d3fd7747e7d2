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

constexpr std::string_view kMarkers[] = {"<fileChecksum>", "<sha1>"};
constexpr std::size_t kLongestMarker = 14;
constexpr std::size_t kRawChunk = std::size_t(1) << 20;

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
    std::string marker;
    std::string digest;

    void feed(const char* data, std::size_t size) {
        if (done || size == 0) return;
        if (only.empty())
            only = memmem(data, std::min<std::size_t>(size, 4096), "<mzXML", 6) ? kMarkers[1] : kMarkers[0];
        // The earliest end of a marker within this data, and which marker it is.
        std::size_t end = std::string::npos;
        std::string_view found;
        const std::string joined = carry + std::string(data, std::min(size, kLongestMarker));
        for (std::string_view m : {only}) {
            const std::size_t at = joined.find(m);
            if (at != std::string::npos && at + m.size() > carry.size()) {
                const std::size_t e = at + m.size() - carry.size();
                if (e < end) end = e, found = m;
            }
            const void* p = memmem(data, size, m.data(), m.size());
            if (p) {
                const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(p) - data) + m.size();
                if (e < end) end = e, found = m;
            }
        }
        const std::size_t take = end == std::string::npos ? size : end;
        sha.update(reinterpret_cast<const unsigned char*>(data), take);
        if (end != std::string::npos) {
            sha.finish();
            digest = hexDigest(sha.digest());
            marker = std::string(found);
            done = true;
            return;
        }
        if (size >= kLongestMarker) {
            carry.assign(data + size - kLongestMarker, kLongestMarker);
        } else {
            carry.append(data, size);
            if (carry.size() > kLongestMarker) carry.erase(0, carry.size() - kLongestMarker);
        }
    }
};

CheckedContent::CheckedContent(int fd, std::int64_t fileSize, Progress* progress, std::size_t recordMembers)
    : fd_(fd), fileSize_(fileSize), recordMembers_(recordMembers), progress_(progress), blocks_(kBlocks),
      hasher_(std::make_unique<Hasher>()) {
    for (Block& b : blocks_) {
        b.data.resize(kBlockSize);
        free_.push_back(&b);
    }
    setg(nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { run(); });
}

CheckedContent::~CheckedContent() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        draining_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        // Nobody reads any more: hand every block back as it comes.
        std::unique_lock<std::mutex> lock(mutex_);
        while (!producerDone_) {
            while (!ready_.empty()) {
                free_.push_back(ready_.front());
                ready_.pop_front();
            }
            changed_.notify_all();
            changed_.wait(lock, [this] { return producerDone_ || !ready_.empty(); });
        }
        lock.unlock();
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

bool CheckedContent::stopping() const { return progress_ && progress_->cancelled(); }

void CheckedContent::raiseStop() const {
    if (stop_) std::rethrow_exception(stop_);
    throw Cancelled();
}

CheckedContent::int_type CheckedContent::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (stopping()) throw CheckCancelled();
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_) {
        free_.push_back(current_);
        current_ = nullptr;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || producerDone_; });
    if (ready_.empty()) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    current_ = ready_.front();
    ready_.pop_front();
    lock.unlock();
    blockStart_ = delivered_;
    delivered_ += static_cast<std::int64_t>(current_->size);
    if (progress_) {
        progress_->setTotal(static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize_, 0)));
        if (current_->rawEnd > told_) progress_->advance(static_cast<std::uint64_t>(current_->rawEnd - told_));
        told_ = std::max(told_, current_->rawEnd);
        try {
            progress_->poll();
        } catch (...) {
            stop_ = std::current_exception();
            throw CheckCancelled();
        }
    }
    char* base = current_->data.data();
    setg(base, base, base + current_->size);
    return traits_type::to_int_type(*base);
}

CheckedContent::pos_type CheckedContent::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in)) return pos_type(off_type(-1));
    return pos_type(off_type(position()));
}

std::int64_t CheckedContent::position() const {
    if (!current_) return delivered_;
    return blockStart_ + (gptr() - eback());
}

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
    if (traits_type::eq_int_type(sgetc(), traits_type::eof())) return std::string();
    return std::string(gptr(), std::min<std::size_t>(4096, static_cast<std::size_t>(egptr() - gptr())));
}

CheckedContent::Outcome CheckedContent::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    draining_ = true;
    if (current_) {
        free_.push_back(current_);
        current_ = nullptr;
    }
    setg(nullptr, nullptr, nullptr);
    while (!producerDone_ || !ready_.empty()) {
        while (!ready_.empty()) {
            free_.push_back(ready_.front());
            ready_.pop_front();
        }
        changed_.notify_all();
        if (!producerDone_) changed_.wait(lock, [this] { return producerDone_ || !ready_.empty(); });
    }
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    // The bytes read after the parse stopped count too.
    if (progress_ && rawRead_ > told_) {
        progress_->advance(static_cast<std::uint64_t>(rawRead_ - told_));
        told_ = rawRead_;
    }
    outcome_.marker = hasher_->marker;
    outcome_.digest = hasher_->digest;
    return outcome_;
}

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

void CheckedContent::emit(Block*& block, bool force) {
    if (!block || (block->size < kBlockSize && !force)) return;
    if (block->size == 0) return;
    block->rawEnd = rawRead_;
    outcome_.contentBytes += static_cast<std::int64_t>(block->size);
    std::unique_lock<std::mutex> lock(mutex_);
    if (draining_) {
        // The parse has stopped: the block goes straight back.
        block->size = 0;
        return;
    }
    ready_.push_back(block);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !free_.empty(); });
    block = free_.front();
    free_.pop_front();
    block->size = 0;
}

void CheckedContent::run() {
    Block* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block = free_.front();
        free_.pop_front();
        block->size = 0;
    }
    std::vector<unsigned char> head(kRawChunk);
    const long n = readFile(head.data(), head.size());
    if (n >= 2 && head[0] == 0x1f && head[1] == 0x8b) {
        outcome_.gzip = true;
        runGzip(block, head, static_cast<std::size_t>(n));
    } else if (n > 0) {
        std::memcpy(block->data.data(), head.data(), static_cast<std::size_t>(n));
        block->size = static_cast<std::size_t>(n);
        hash(block->data.data(), block->size);
        emit(block, false);
        runPlain(block);
    }
    emit(block, true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (block && std::find(free_.begin(), free_.end(), block) == free_.end()) free_.push_back(block);
    producerDone_ = true;
    changed_.notify_all();
}

void CheckedContent::runPlain(Block*& block) {
    for (;;) {
        if (stopping()) return;
        const std::size_t room = kBlockSize - block->size;
        const long n = readFile(reinterpret_cast<unsigned char*>(block->data.data() + block->size), room);
        if (n <= 0) return;
        hash(block->data.data() + block->size, static_cast<std::size_t>(n));
        block->size += static_cast<std::size_t>(n);
        emit(block, false);
    }
}

void CheckedContent::runGzip(Block*& block, std::vector<unsigned char>& in, std::size_t have) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        outcome_.faults.push_back({"gzip-corrupt", "gzip decoder could not start", 0, true});
        return;
    }
    std::int64_t consumedBefore = 0;  // file bytes before in[0]
    std::int64_t memberStart = 0;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(have);
    bool eof = false;
    outcome_.members = 1;
    // Where each member begins, while the first few are asked for.
    auto started = [&](std::int64_t raw) {
        if (outcome_.memberStarts.size() < recordMembers_)
            outcome_.memberStarts.push_back({raw, outcome_.contentBytes + static_cast<std::int64_t>(block->size)});
    };
    started(0);
    auto fault = [&](const char* code, const std::string& message, bool error = true) {
        outcome_.faults.push_back({code, message + " (member " + std::to_string(outcome_.members) +
                                             " at byte " + std::to_string(memberStart) + ")",
                                   memberStart, error});
    };
    // Refills the input with what is left of it first; false at the end of the file.
    auto refill = [&]() -> bool {
        if (eof) return false;
        const std::size_t left = z.avail_in;
        consumedBefore += static_cast<std::int64_t>(z.next_in - in.data());
        std::memmove(in.data(), z.next_in, left);
        const long n = readFile(in.data() + left, in.size() - left);
        if (n <= 0) eof = true;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(left + (n > 0 ? static_cast<std::size_t>(n) : 0));
        return n > 0;
    };
    auto position = [&] { return consumedBefore + static_cast<std::int64_t>(z.next_in - in.data()); };
    for (;;) {
        if (stopping()) break;
        if (z.avail_in == 0 && !refill()) {
            if (!outcome_.readError.empty())
                fault("gzip-truncated", "gzip file could not be read after byte " + std::to_string(rawRead_) + ": " +
                                            outcome_.readError);
            else
                fault("gzip-truncated", "gzip data end early, where the file ends at byte " + std::to_string(fileSize_));
            break;
        }
        char* out = block->data.data() + block->size;
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(kBlockSize - block->size);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - out);
        hash(out, produced);
        block->size += produced;
        emit(block, false);
        if (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_in == 0)) continue;
        if (rc == Z_STREAM_END) {
            // Another member follows when the next bytes begin with the gzip magic.
            if (z.avail_in < 2) refill();
            if (z.avail_in == 0) break;
            if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
                memberStart = position();
                ++outcome_.members;
                started(memberStart);
                inflateReset(&z);
                continue;
            }
            memberStart = position();
            outcome_.faults.push_back({"gzip-trailing",
                                       "the last " + bytesText(fileSize_ - memberStart) + " of the file, from byte " +
                                           std::to_string(memberStart) + " on, follow gzip member " +
                                           std::to_string(outcome_.members) + " but are none, and are ignored",
                                       memberStart, false});
            break;
        }
        if (rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect data check") == 0) {
            fault("gzip-crc", "gzip data are damaged: CRC mismatch");
        } else if (rc == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect length check") == 0) {
            fault("gzip-length", "gzip data are damaged: length mismatch");
        } else {
            fault("gzip-corrupt", std::string("gzip data are damaged: ") + (z.msg ? z.msg : "invalid deflate data"));
            break;
        }
        // The member's data were whole: after its trailer the next member is checked too.
        const bool crcFault = rc == Z_DATA_ERROR && std::strcmp(z.msg, "incorrect data check") == 0;
        if (crcFault) {  // the length field after the CRC is still unread
            if (z.avail_in < 4) refill();
            const uInt skip = z.avail_in < 4 ? z.avail_in : 4;
            z.next_in += skip;
            z.avail_in -= skip;
        }
        if (z.avail_in < 2) refill();
        if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
            memberStart = position();
            ++outcome_.members;
            started(memberStart);
            inflateReset(&z);
            continue;
        }
        break;
    }
    inflateEnd(&z);
}

}  // namespace summary
}  // namespace kavro
