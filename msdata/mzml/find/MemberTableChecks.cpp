#include "msdata/mzml/find/MemberTableChecks.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "minimxml/SAXParser.hpp"
#include "msdata/index/StreamWindow.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace membertable {

namespace {

using minimxml::SAXParser::Handler;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads blanks from `in` until another byte or the end: that byte (not consumed), or EOF.
int skipBlanks(std::streambuf& in) {
    for (;;) {
        const int c = in.sgetc();
        if (c == std::char_traits<char>::eof() || !blank(static_cast<char>(c))) return c;
        in.sbumpc();
    }
}

// The first start tag, then stop: just past its '>'.
class FirstTag : public Handler {
public:
    std::string name;
    Status startElement(const std::string& n, const Attributes&, stream_offset) override {
        name = n;
        return Status::Done;
    }
};

// One element from the first start tag to its end tag, arrays and all, its text unread.
class WholeElement : public Handler {
public:
    std::string root;
    bool ended = false;  // the end tag of the root element was met

    WholeElement() {
        autoUnescapeCharacters = false;
        unlimitedCharacters = true;
    }
    Status startElement(const std::string& n, const Attributes&, stream_offset) override {
        if (depth_++ == 0) root = n;
        return Status::Ok;
    }
    Status endElement(const std::string&, stream_offset) override {
        if (--depth_ > 0) return Status::Ok;
        ended = true;
        return Status::Done;
    }

private:
    int depth_ = 0;
};

}  // namespace

bool headEndsAtListStart(std::istream& is, std::int64_t listStart, std::int64_t headEnd) {
    if (listStart < 0 || headEnd <= listStart) return false;
    StreamWindow window(is, listStart, headEnd);
    std::istream in(&window);
    FirstTag tag;
    minimxml::SAXParser::parse(in, tag);
    if (!in || tag.name != "spectrumList") return false;
    return skipBlanks(window) == std::char_traits<char>::eof();
}

bool closesList(std::istream& is, std::int64_t at) {
    is.clear();
    is.seekg(at);
    if (!is) return false;
    std::streambuf& in = *is.rdbuf();
    if (skipBlanks(in) != '<') return false;
    static const char kEnd[] = "</spectrumList";
    char text[sizeof kEnd] = {};
    if (in.sgetn(text, sizeof kEnd) != static_cast<std::streamsize>(sizeof kEnd)) return false;
    return std::memcmp(text, kEnd, sizeof kEnd - 1) == 0 && (text[sizeof kEnd - 1] == '>' || blank(text[sizeof kEnd - 1]));
}

bool holdsSpectra(std::istream& is, std::int64_t from, std::int64_t to) {
    if (from < 0 || to <= from) return false;
    StreamWindow window(is, from, to);
    std::istream in(&window);
    do {
        WholeElement element;
        minimxml::SAXParser::parse(in, element);
        if (!in || !element.ended || element.root != "spectrum") return false;
    } while (skipBlanks(window) != std::char_traits<char>::eof());
    return true;
}

}  // namespace membertable
}  // namespace msdata
}  // namespace kavro
