#include "msdata/ZlibInflate.hpp"

#include <algorithm>
#include <ios>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filter/zlib.hpp>

namespace kavro {
namespace msdata {

namespace {

// Thrown by the sink to stop inflation once the output is full.
struct OutputFull {};

// Sink for the zlib filter that appends straight to a byte buffer, up to `limit` bytes.
class ByteSink {
public:
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;

    ByteSink(std::vector<unsigned char>& bytes, std::size_t limit) : bytes_(&bytes), limit_(limit) {}

    std::streamsize write(const char* s, std::streamsize n) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
        const std::size_t room = limit_ - bytes_->size();
        if (static_cast<std::size_t>(n) > room) {
            bytes_->insert(bytes_->end(), b, b + room);
            throw OutputFull();
        }
        bytes_->insert(bytes_->end(), b, b + n);
        return n;
    }

private:
    std::vector<unsigned char>* bytes_;
    std::size_t limit_;
};

}  // namespace

void inflateZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out, std::size_t limit) {
    boost::iostreams::zlib_params params;
    params.window_bits = 15;
    boost::iostreams::zlib_decompressor inflater(params, 64 * 1024);
    ByteSink sink(out, limit);
    out.reserve(std::min(limit, std::max<std::size_t>(size * 4, 4096)));
    try {
        inflater.write(sink, reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        inflater.close(sink, std::ios_base::out);
    } catch (const OutputFull&) {
    }
}

}  // namespace msdata
}  // namespace kavro
