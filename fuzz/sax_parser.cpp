// SAX parser on arbitrary bytes. The first byte picks the unescape settings and the
// block size in which a stream buffer hands the rest out; the parse is repeated over
// one single block, and both must report the same events and the same error. A
// recording handler delegates elements whose names begin with 'D' (to a new recorder,
// which delegates again while the name goes on with 'D'), returns a null delegate for 'N', Done for "stop", and Delegate from
// characters "!delegate" (an error the parser must report). Every event must point at
// its construct: a `<`, or the first byte of its text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.hpp"
#include "minimxml/SAXParser.hpp"

using namespace kavro::minimxml;
using namespace kavro::minimxml::SAXParser;

namespace {

// Hands out `data` in blocks of at most `block` bytes; reports positions.
class BlockBuf : public std::streambuf {
public:
    BlockBuf(const std::string& data, std::size_t block) : data_(data), block_(block) {}

protected:
    int_type underflow() override {
        std::size_t at = static_cast<std::size_t>(gptr() ? gptr() - base() : 0);
        if (at >= data_.size()) return traits_type::eof();
        std::size_t n = std::min(block_, data_.size() - at);
        setg(base(), base() + at, base() + at + n);
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (off != 0 || dir != std::ios_base::cur) return pos_type(off_type(-1));
        return pos_type(off_type(gptr() ? gptr() - base() : 0));
    }

private:
    char* base() { return const_cast<char*>(data_.data()); }
    const std::string& data_;
    std::size_t block_;
};

struct Log {
    const std::string* input = nullptr;
    std::string events;
    stream_offset last = 0;
    std::vector<std::unique_ptr<Handler>> delegates;

    void record(char kind, const std::string& text, stream_offset position, char expected) {
        events += kind;
        events += text;
        events += '@' + std::to_string(position) + '\n';
        if (position < 0 || position < last || static_cast<std::size_t>(position) >= input->size()) std::abort();
        if (expected && (*input)[static_cast<std::size_t>(position)] != expected) std::abort();
        last = position;
    }
};

class Recorder : public Handler {
public:
    Recorder(Log& log, std::size_t chain) : log_(log), chain_(chain) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        std::string text = name;
        for (Attributes::const_iterator it = attributes.begin(); it != attributes.end(); ++it)
            text.append(" ").append(it->name).append("=").append(it->value);
        log_.record('S', text, position, '<');
        const std::size_t k = chain_;  // a delegate sees its first tag at its place in the chain
        chain_ = 0;
        if (!name.empty() && name[0] == 'N') return Status(Status::Delegate);
        if (k < name.size() && name[k] == 'D' && log_.delegates.size() < 64) {
            log_.delegates.push_back(std::make_unique<Recorder>(log_, k + 1));
            return Status(Status::Delegate, log_.delegates.back().get());
        }
        return name == "stop" ? Status(Status::Done) : Status();
    }
    Status endElement(const std::string& name, stream_offset position) override {
        log_.record('E', name, position, '<');
        return Status();
    }
    Status characters(const std::string& text, stream_offset position) override {
        log_.record('C', text, position, 0);
        return text == "!delegate" ? Status(Status::Delegate) : Status();
    }
    Status processingInstruction(const std::string& name, const std::string& value,
                                 stream_offset position) override {
        log_.record('P', name + " " + value, position, '<');
        return Status();
    }

private:
    Log& log_;
    std::size_t chain_;  // index of the name's byte that decides a further delegation
};

std::string parseAll(const std::string& input, std::size_t block, bool unescapeAttributes,
                     bool unescapeCharacters) {
    Log log;
    log.input = &input;
    Recorder root(log, 0);
    root.autoUnescapeAttributes = unescapeAttributes;
    root.autoUnescapeCharacters = unescapeCharacters;
    BlockBuf buf(input, block);
    std::istream is(&buf);
    try {
        parse(is, root);
    } catch (const std::runtime_error& e) {
        kavro::fuzz::expectMessage(e);
        log.events += std::string("error: ") + e.what();
    } catch (const std::logic_error& e) {  // the recorder's own misuse of Status
        kavro::fuzz::expectMessage(e);
        log.events += std::string("misuse: ") + e.what();
    }
    return log.events;
}

// The five replace-all passes the fast unescape must equal.
std::string unescapeByPasses(std::string s) {
    const char* from[] = {"&lt;", "&gt;", "&quot;", "&apos;", "&amp;"};
    const char* to[] = {"<", ">", "\"", "'", "&"};
    for (int k = 0; k < 5; ++k) {
        std::string out;
        std::size_t at = 0, hit;
        while ((hit = s.find(from[k], at)) != std::string::npos) {
            out.append(s, at, hit - at).append(to[k]);
            at = hit + std::char_traits<char>::length(from[k]);
        }
        s = out.append(s, at, std::string::npos);
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::size_t kBlocks[] = {1, 2, 3, 7, 64, 4096};
    const bool attributes = options & 0x10, characters = options & 0x20;
    std::string whole = parseAll(input, input.size() + 1, attributes, characters);
    if (parseAll(input, kBlocks[options % 6], attributes, characters) != whole) std::abort();

    std::string unescaped = input;
    if (unescapeXML(unescaped) != unescapeByPasses(input)) std::abort();
    std::string id = input;
    decodeXmlId(id);
    return 0;
}
