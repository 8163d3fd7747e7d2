// The offset an XML document stores near its end (mzXML's indexOffset, indexedmzML's
// indexListOffset): found in the last 512 bytes, parsed, and sought to. Callers give the
// outcomes their own messages.
#pragma once
#include <cstdint>
#include <istream>
#include <string>

namespace kavro {
namespace msdata {
namespace IO {

enum class TrailingOffset {
    Found,               // the stream stands at the offset
    TailSeekFailed,      // the stream is shorter than 512 bytes
    TailReadFailed,      // the last 512 bytes could not be read
    TagMissing,          // no "<element>" in the last 512 bytes
    TagSeekFailed,       // the seek back to the element failed
    Zero,                // the element's text is 0 (or the element is empty)
    OffsetSeekFailed,    // the seek to the offset failed
};

// Finds the first "<element>" in the last 512 bytes of is, reads that element's text as a
// signed 64-bit offset (the whole text a number, else boost::bad_lexical_cast) and seeks
// is there; offset receives the value read (0 until then). A start tag other than element
// at that place throws util::malformed_data_error(unexpectedElementMessage + name).
TrailingOffset seekToTrailingOffset(std::istream& is, const std::string& element,
                                    const std::string& unexpectedElementMessage, std::int64_t& offset);

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
