#include "msdata/index/Seek.hpp"

namespace kavro {
namespace msdata {
namespace IO {

void seekTo(std::istream& is, std::int64_t offset) {
    is.clear();
    is.seekg(offset);
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
