// Where the text of a document goes: straight into a file, through one gzip stream, or
// through one gzip member per piece with the table of members in the first member's
// header (the self-indexed gzip form, which readers open without inflating the file).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "msdata/writer/OutputFile.hpp"

namespace kavro {
namespace msdata {

class ContentSink {
public:
    virtual ~ContentSink() = default;
    // Appends content. Throws write_error.
    virtual void write(const char* data, std::size_t size) = 0;
    // Starts a piece named `name` at the current position: the self-indexed form ends
    // the member before it and begins one for it; the other forms ignore it.
    virtual void startPiece(std::string_view /*name*/) {}
    // Completes the form (flushes, ends the gzip stream, writes the member table). No
    // write follows. Throws write_error.
    virtual void finish() = 0;

    // Content bytes written so far (before any compression).
    std::int64_t position() const { return position_; }

protected:
    std::int64_t position_ = 0;
};

// The content as it is.
std::unique_ptr<ContentSink> makePlainSink(OutputFile& file);

// One gzip member (modification time 0, so equal content gives equal files), deflated
// at ISA-L's `level` (0 to 3).
std::unique_ptr<ContentSink> makeGzipSink(OutputFile& file, int level);

// The member table of the self-indexed form: its slots and the width of their fields.
struct MemberTableLayout {
    std::size_t slots = 0;        // members the file will have, at most
    std::size_t nameWidth = 8;    // bytes of a name field (1 to 255); names must fit
    std::size_t offsetWidth = 12; // decimal digits of an offset field (1 to 255)
};

// A gzip member per piece, the first one ("Head") begun at once; the first member's
// header carries the table (see util/gzip/gzip_member_table.hpp), written when finished.
// Throws std::invalid_argument for a layout outside the ranges above; at startPiece,
// for a name longer than nameWidth or holding a byte 0x00 or 0xAC, or a piece beyond the
// slots; write_error when an offset outgrows offsetWidth.
std::unique_ptr<ContentSink> makeIndexedGzipSink(OutputFile& file, int level, const MemberTableLayout& layout);

}  // namespace msdata
}  // namespace kavro
