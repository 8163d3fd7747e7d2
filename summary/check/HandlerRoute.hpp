// Routes SAX events to a handler and the delegates it hands elements to, as the parser
// does, for a check that drives reader handlers from a handler of its own: an exception
// from a handler passes out of the call, and the owner can then drop the route and skip
// the rest of the element instead of ending the whole parse.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "minimxml/SAXParser.hpp"

namespace kavro {
namespace summary {

class HandlerRoute {
public:
    using Handler = minimxml::SAXParser::Handler;
    using Attributes = minimxml::SAXParser::Attributes;
    using stream_offset = minimxml::stream_offset;

    // Starts routing to root; nothing open.
    void start(Handler* root);
    // Stops routing: every later event is dropped until the next start().
    void stop() { stack_.clear(); }
    bool active() const { return !stack_.empty(); }

    void startElement(const std::string& name, const Attributes& attributes, stream_offset position);
    void endElement(const std::string& name, stream_offset position);
    void characters(const std::string& text, stream_offset position);
    // Whether the handler that gets the next text takes it longer than the text limit.
    bool unlimitedCharacters() const { return active() && stack_.back().handler->unlimitedCharacters; }

private:
    struct Entry {
        Handler* handler;
        std::size_t depth;  // elements open in it
    };
    std::vector<Entry> stack_;
};

}  // namespace summary
}  // namespace kavro
