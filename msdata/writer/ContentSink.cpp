/*
 * Sends document text to an OutputFile as it is, as one gzip member, or as one gzip member per
 * named piece, with a table of those members' deflate-data offsets in the first member's header
 * comment. GzipMembers writes each member's header and trailer itself around raw ISA-L deflate,
 * gathering content into fixed chunks and keeping the running CRC and length. The indexed sink
 * reserves the table as placeholder bytes when it is built, records each piece's offset as that
 * piece begins, and later overwrites the placeholders in place through writeAt.
 */
#include "msdata/writer/ContentSink.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/writer/WriteError.hpp"

namespace kavro {
namespace msdata {

namespace {

class PlainSink : public ContentSink {
public:
    explicit PlainSink(OutputFile& file) : file_(file) {}
    void write(const char* data, std::size_t size) override {
        file_.write(data, size);
        position_ += static_cast<std::int64_t>(size);
    }
    void finish() override {}

private:
    OutputFile& file_;
};

// Content is gathered into 256 KiB batches so that many small writes reach isal_deflate as a few
// large calls.
constexpr std::size_t kStage = std::size_t(1) << 18;   // content gathered before a deflate call
constexpr std::size_t kOutChunk = std::size_t(1) << 18;
// Level-buffer size for each ISA-L level; level 0 needs none, so no buffer is allocated for it.
constexpr std::uint32_t kLevelBuffer[4] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};

// Raw deflate members with gzip headers and trailers, one after another.
class GzipMembers {
public:
    // Clamping keeps the level a valid index into kLevelBuffer: 5 becomes 3 and -1 becomes 0.
    GzipMembers(OutputFile& file, int level) : file_(file), level_(std::clamp(level, 0, 3)) {
        if (kLevelBuffer[level_]) levelBuffer_.reset(new unsigned char[kLevelBuffer[level_]]);
        stage_.reserve(kStage);
        out_.resize(kOutChunk);
    }

    // Writes a member header (with `comment`, NUL-terminated by this call, when given)
    // and readies the encoder; returns the file offset of the member's deflate data.
    std::int64_t begin(const std::string* comment) {
        // A gzip header with the deflate method, the FCOMMENT flag only when a comment follows,
        // modification time 0, extra flags 0 and OS byte 3, so equal content gives equal bytes.
        const unsigned char header[10] = {0x1F, 0x8B, 8, static_cast<unsigned char>(comment ? 0x10 : 0), 0, 0, 0, 0, 0, 3};
        file_.write(header, sizeof header);
        if (comment) {
            file_.write(comment->data(), comment->size());
            file_.write("", 1);
        }
        // Raw deflate, because this class writes the gzip header and trailer itself; the encoder
        // is reset for each member so that each member inflates on its own.
        isal_deflate_init(&stream_);
        stream_.gzip_flag = IGZIP_DEFLATE;
        stream_.level = static_cast<std::uint32_t>(level_);
        if (levelBuffer_) {
            stream_.level_buf = levelBuffer_.get();
            stream_.level_buf_size = kLevelBuffer[level_];
        }
        stream_.flush = NO_FLUSH;
        crc_ = 0;
        length_ = 0;
        return file_.size();
    }

    void write(const char* data, std::size_t size) {
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(data), size);
        length_ += size;
        while (size) {
            const std::size_t take = std::min(size, kStage - stage_.size());
            stage_.insert(stage_.end(), data, data + take);
            data += take;
            size -= take;
            // A full stage is deflated at once; a partial one waits for more data or for end().
            if (stage_.size() == kStage) deflateStage(false);
        }
    }

    // Deflates what is staged, ends the stream and writes the trailer.
    void end() {
        deflateStage(true);
        unsigned char trailer[8];
        for (int i = 0; i < 4; ++i) trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
        // The length field is length_ modulo 2^32, written as its low four bytes, little-endian
        // like the CRC.
        for (int i = 0; i < 4; ++i) trailer[4 + i] = static_cast<unsigned char>(length_ >> (8 * i));
        file_.write(trailer, sizeof trailer);
    }

private:
    void deflateStage(bool last) {
        stream_.next_in = stage_.data();
        stream_.avail_in = static_cast<std::uint32_t>(stage_.size());
        stream_.end_of_stream = last ? 1 : 0;
        while (true) {
            stream_.next_out = out_.data();
            stream_.avail_out = static_cast<std::uint32_t>(out_.size());
            const int ret = isal_deflate(&stream_);
            if (ret != COMP_OK) throw std::runtime_error("[GzipSink] ISA-L error " + std::to_string(ret) + ".");
            const std::size_t produced = out_.size() - stream_.avail_out;
            if (produced) file_.write(out_.data(), produced);
            // Mid-stream, the loop stops once all input is taken and the output chunk was not
            // filled, since a full chunk may leave output pending; at the end it loops until ISA-L
            // reports the stream finished.
            if (last ? stream_.internal_state.state == ZSTATE_END : (stream_.avail_in == 0 && stream_.avail_out != 0))
                break;
        }
        stage_.clear();
    }

    OutputFile& file_;
    int level_;
    std::unique_ptr<unsigned char[]> levelBuffer_;
    isal_zstream stream_;
    std::vector<unsigned char> stage_;
    std::vector<unsigned char> out_;
    std::uint32_t crc_ = 0;
    std::uint64_t length_ = 0;
};

class GzipSink : public ContentSink {
public:
    GzipSink(OutputFile& file, int level) : members_(file, level) { members_.begin(nullptr); }
    void write(const char* data, std::size_t size) override {
        members_.write(data, size);
        position_ += static_cast<std::int64_t>(size);
    }
    void finish() override { members_.end(); }

private:
    GzipMembers members_;
};

constexpr unsigned char kPadding = 0xAC;  // fills name and offset fields from the left
constexpr unsigned char kUnused = 0x01;   // every byte of an unused slot
// Slots start at byte 15: the 10-byte header, then the comment's "FU", its version byte and its
// two width bytes.
constexpr std::int64_t kTableOffset = 10 + 5;  // header, then "FU", version, two widths

class IndexedGzipSink : public ContentSink {
public:
    IndexedGzipSink(OutputFile& file, int level, const MemberTableLayout& layout)
        : file_(file), members_(file, level), layout_(layout) {
        // Each width must fit one nonzero byte, so these header bytes never put a NUL inside the
        // comment.
        if (layout.slots == 0 || layout.nameWidth == 0 || layout.nameWidth > 255 || layout.offsetWidth == 0 ||
            layout.offsetWidth > 255)
            throw std::invalid_argument("[IndexedGzipSink] Member table layout out of range.");
        std::string comment = "FU\x01";
        comment += static_cast<char>(layout.nameWidth);
        comment += static_cast<char>(layout.offsetWidth);
        // Every slot is reserved now because the header's size must be fixed before deflate data
        // follows it; unfilled slots stay kUnused. For example, 100 slots of 8 + 12 bytes reserve
        // 2000 bytes.
        comment.append(layout.slots * slotSize(), static_cast<char>(kUnused));
        // Head's offset is where its deflate data starts after the NUL-terminated comment: with
        // 100 such slots, 10 + 5 + 2000 + 1 = 2016.
        addSlot("Head", members_.begin(&comment));
    }

    void write(const char* data, std::size_t size) override {
        members_.write(data, size);
        position_ += static_cast<std::int64_t>(size);
    }

    void startPiece(std::string_view name) override {
        // A name may not hold NUL, which ends the comment, or the padding byte, which would blur
        // where the left padding stops.
        if (name.empty() || name.size() > layout_.nameWidth || name.find('\0') != std::string_view::npos ||
            name.find(static_cast<char>(kPadding)) != std::string_view::npos)
            throw std::invalid_argument("[IndexedGzipSink] Member name does not fit its field: " + std::string(name));
        if (slotsUsed_ == layout_.slots)
            throw std::invalid_argument("[IndexedGzipSink] More members than the table has slots.");
        // Ending the current member before beginning the next gives each piece its own member, so
        // its recorded offset lets a reader inflate it alone.
        members_.end();
        addSlot(name, members_.begin(nullptr));
    }

    void finish() override {
        members_.end();
        writePending();
    }

private:
    std::size_t slotSize() const { return layout_.nameWidth + layout_.offsetWidth; }

    // Fills the next slot; slots are written into the header in batches.
    void addSlot(std::string_view name, std::int64_t offset) {
        // The name and the decimal offset are each right-aligned in their fields; offset 2016 with
        // widths 8 and 12 gives four padding bytes, "Head", eight padding bytes, then "2016".
        const std::string digits = std::to_string(offset);
        if (digits.size() > layout_.offsetWidth)
            throw write_error("Cannot write " + file_.path() + ": offset " + digits + " outgrows the " +
                              std::to_string(layout_.offsetWidth) + "-digit fields of its gzip member table");
        pending_.append(layout_.nameWidth - name.size(), static_cast<char>(kPadding));
        pending_ += name;
        pending_.append(layout_.offsetWidth - digits.size(), static_cast<char>(kPadding));
        pending_ += digits;
        ++slotsUsed_;
        // Filled slots are flushed to the file once they reach 64 KiB, which bounds this buffer
        // when there are many pieces.
        if (pending_.size() >= (std::size_t(1) << 16)) writePending();
    }

    void writePending() {
        if (pending_.empty()) return;
        // Slots are written into their reserved place in the first header. The gzip trailer's CRC
        // covers only content, so rewriting the comment leaves the trailers valid.
        file_.writeAt(kTableOffset + static_cast<std::int64_t>(slotsWritten_ * slotSize()), pending_.data(),
                      pending_.size());
        slotsWritten_ += pending_.size() / slotSize();
        pending_.clear();
    }

    OutputFile& file_;
    GzipMembers members_;
    MemberTableLayout layout_;
    std::string pending_;          // filled slots not yet in the file
    std::size_t slotsUsed_ = 0;    // slots filled
    std::size_t slotsWritten_ = 0; // slots in the file
};

}  // namespace

std::unique_ptr<ContentSink> makePlainSink(OutputFile& file) { return std::make_unique<PlainSink>(file); }

std::unique_ptr<ContentSink> makeGzipSink(OutputFile& file, int level) {
    return std::make_unique<GzipSink>(file, level);
}

std::unique_ptr<ContentSink> makeIndexedGzipSink(OutputFile& file, int level, const MemberTableLayout& layout) {
    return std::make_unique<IndexedGzipSink>(file, level, layout);
}

}  // namespace msdata
}  // namespace kavro
