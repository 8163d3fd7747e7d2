// A parse of a document from one offset that reads only what it takes (a start tag, a
// few hundred bytes) instead of a stream buffer's refill: the bytes from the offset are
// read into a window of 256 bytes, doubled while the parse runs out of it, up to 64 KiB;
// past that the parse goes on the source's stream itself. A window the parse ends inside
// holds every byte the parse looks at, so what it finds (and what it raises) is what a
// parse of the whole stream from the offset finds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>

#include "minimxml/SAXParser.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

// A fresh Handler after a parse of the content of `source` from `at` with it, until it
// is done or the content ends. Raises what the parse raises; the source's stream may be
// left anywhere.
template <class Handler>
Handler parseAt(const util::InputSource& source, std::int64_t at) {
    constexpr std::size_t kFirstWindow = 256;
    constexpr std::size_t kLastWindow = 65536;
    std::string window;
    for (std::size_t n = kFirstWindow; n <= kLastWindow; n *= 2) {
        window.resize(n);
        const std::size_t got = source.readAt(at, &window[0], n);
        window.resize(got);
        const bool whole = got < n;  // the window holds the rest of the content
        std::istringstream in(window);
        Handler handler;
        try {
            minimxml::SAXParser::parse(in, handler);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            if (whole || !in.eof()) throw;
            continue;  // met the window's end: the rest may parse
        }
        if (whole || !in.eof()) return handler;
    }
    std::istream& is = *source.stream();
    is.clear();
    is.seekg(at);
    Handler handler;
    minimxml::SAXParser::parse(is, handler);
    return handler;
}

}  // namespace msdata
}  // namespace kavro
