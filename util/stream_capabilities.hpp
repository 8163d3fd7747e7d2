// What an input stream tells its readers about itself, asked of any std::istream without
// knowing its class.
//
// A stream announces its capabilities when it is made (the gzip file stream does, see
// random_access_compressed_ifstream); a stream that announces nothing (a plain file's, a
// string's) answers false to every question. The answers are kept in the stream's
// iword storage under an index of this library's own, so they follow the stream object
// and not its buffer.
#pragma once
#include <ios>

namespace kavro {
namespace util {

enum StreamCapability : long {
    // Reaching the end of the content costs a pass over all of it: the end of a gzip
    // file, and whatever is stored there, lies behind inflating everything before it.
    StreamCapability_CostlyEnd = 1L << 0,
    // Damaged or cut content raises (gzip_data_error) only once reading reaches the
    // damage; a pass to the end checks all of it.
    StreamCapability_CheckedContent = 1L << 1,
};

// Adds capabilities (StreamCapability values or-ed together) to those stream announces.
void announceCapabilities(std::ios_base& stream, long capabilities);

// Whether stream has announced capability.
bool hasCapability(std::ios_base& stream, StreamCapability capability);

// Whether reaching the end of stream's content costs a pass over all of it.
inline bool endIsCostly(std::ios_base& stream) { return hasCapability(stream, StreamCapability_CostlyEnd); }

}  // namespace util
}  // namespace kavro
