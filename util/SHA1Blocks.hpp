// SHA-1 compression of whole 64-byte blocks with the x86 SHA extensions, for the SHA1
// engine: about four times the speed of the portable rounds where the processor has them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kavro {
namespace util {

// Whether this processor runs sha1HardwareBlocks (x86 with the SHA extensions and
// SSE4.1); decided once.
bool sha1HardwareAvailable();

// Runs the compression function over `blocks` 64-byte blocks at data, updating the five
// chaining words in state. Call only when sha1HardwareAvailable().
void sha1HardwareBlocks(std::uint32_t state[5], const unsigned char* data, std::size_t blocks);

}  // namespace util
}  // namespace kavro
