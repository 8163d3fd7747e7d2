/*
 * Stores, for each element, an offset in a vector and its id as NUL-terminated text in a string.
 * Once the string reaches 4 MiB it is appended to an unnamed temporary file and cleared. forEach()
 * replays the spilled ids from that file, then the ones still in memory, pairing each id with the
 * next offset in add() order.
 */
#include "msdata/writer/WrittenIndex.hpp"

#include <cerrno>
#include <cstring>

#include "msdata/writer/WriteError.hpp"

namespace kavro {
namespace msdata {

namespace {

constexpr std::size_t kInMemory = std::size_t(4) << 20;

[[noreturn]] void fail(const char* what, int error) {
    throw write_error(std::string("Cannot keep the ids of the index in a temporary file: ") + what + " (" +
                      std::strerror(error) + ")");
}

}  // namespace

WrittenIndex::~WrittenIndex() {
    if (spilled_) std::fclose(spilled_);
}

void WrittenIndex::add(std::int64_t offset, std::string_view id) {
    offsets_.push_back(offset);
    ids_.append(id.data(), id.size());
    ids_ += '\0';
    // Spilling happens right after a NUL, so the file always ends at the end of a complete id.
    if (ids_.size() >= kInMemory) spill();
}

void WrittenIndex::spill() {
    if (!spilled_ && !(spilled_ = std::tmpfile())) fail("creating it failed", errno);
    if (std::fwrite(ids_.data(), 1, ids_.size(), spilled_) != ids_.size()) fail("writing failed", errno);
    spilledBytes_ += static_cast<std::int64_t>(ids_.size());
    ids_.clear();
}

void WrittenIndex::forEach(const std::function<void(std::int64_t, std::string_view)>& f) const {
    std::size_t k = 0;
    std::string carry;
    if (spilled_) {
        // The stream was last written, so it is flushed before seeking back to the start to read.
        if (std::fflush(spilled_) != 0 || std::fseek(spilled_, 0, SEEK_SET) != 0) fail("reading back failed", errno);
        std::vector<char> block(std::size_t(1) << 20);
        std::int64_t left = spilledBytes_;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(block.size())));
            if (std::fread(block.data(), 1, want, spilled_) != want) fail("reading back failed", errno ? errno : EIO);
            left -= static_cast<std::int64_t>(want);
            std::size_t start = 0;
            for (std::size_t i = 0; i < want; ++i) {
                if (block[i]) continue;
                // An id that ends in this block is passed as a view into it; one that began in the
                // previous block has its start in carry and is put together first.
                if (carry.empty()) {
                    f(offsets_[k++], std::string_view(block.data() + start, i - start));
                } else {
                    carry.append(block.data() + start, i - start);
                    f(offsets_[k++], carry);
                    carry.clear();
                }
                start = i + 1;
            }
            carry.append(block.data() + start, want - start);
        }
        // Moving back to the end lets a later spill() append after the existing ids.
        std::fseek(spilled_, 0, SEEK_END);
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i]) continue;
        // The index k carries on from the spilled ids, since every spilled id came before every id
        // still in memory.
        f(offsets_[k++], std::string_view(ids_.data() + start, i - start));
        start = i + 1;
    }
}

}  // namespace msdata
}  // namespace kavro
