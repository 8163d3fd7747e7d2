/*
 * Turns each outcome of the search for the trailing indexListOffset into either the offset it
 * names or a util::malformed_data_error.
 */
#include "msdata/index/IndexListOffset.hpp"

#include "msdata/index/TrailingOffset.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace IO {

std::int64_t seekToIndexList(std::istream& is, const std::string& listName, const std::string& offsetHandlerName) {
    const std::string step = listName + "::readIndex()] ";
    std::int64_t offset = 0;
    switch (seekToTrailingOffset(is, "indexListOffset",
                                 "[" + listName + "::" + offsetHandlerName + "] Unexpected element name: ", offset)) {
    case TrailingOffset::Found:
        return offset;
    // A stream shorter than the tail has no tail to search.
    case TrailingOffset::TailSeekFailed:
    case TrailingOffset::TailReadFailed:
    case TrailingOffset::TagMissing:
        throw util::malformed_data_error(step + "<indexListOffset> not found.");
    case TrailingOffset::TagSeekFailed:
        throw util::malformed_data_error(step + "Error seeking to <indexListOffset>.");
    // An offset of 0 cannot point at an indexList, so it is reported as a parse error.
    case TrailingOffset::Zero:
        throw util::malformed_data_error(step + "Error parsing <indexListOffset>.");
    case TrailingOffset::OffsetSeekFailed:
        // The offset was found but the seek to it failed, so control falls through to the throw
        // below. Unlike the messages above, that one opens with a bracket.
        break;
    }
    throw util::malformed_data_error("[" + step + "Error seeking to <index>.");
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
