// Moves an input stream to an offset: a short way forward is read over instead of sought,
// which keeps what the stream's buffer holds and, for a gzip stream, spares restarting
// the decoder at a checkpoint behind the target.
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
