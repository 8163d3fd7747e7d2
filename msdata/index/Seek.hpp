// Moves an input stream to an offset. Short moves forward cost no more than reading
// over them: the gzip stream goes on from its decoder, and the file buffer of plain
// files holds only 64 KiB.
#pragma once
#include <cstdint>
#include <istream>

namespace kavro {
namespace msdata {
namespace IO {

// Clears the stream's state and moves it to offset; afterwards the stream's failbit tells
// whether the seek failed.
void seekTo(std::istream& is, std::int64_t offset);

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
