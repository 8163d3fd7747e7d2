/*
 * Routes SAX events through a stack of handlers, seeded with the root by start(). A handler that
 * answers an element with Delegate pushes its delegate, which then receives that same element.
 * Each entry counts the elements open under it, and the end tag that brings a delegate's count
 * back to zero pops it. Done from any handler stops the route.
 */
#include "summary/check/HandlerRoute.hpp"

#include <stdexcept>

namespace kavro {
namespace summary {

using minimxml::SAXParser::Status;

void HandlerRoute::start(Handler* root) {
    stack_.clear();
    stack_.push_back({root, 0});
}

void HandlerRoute::startElement(const std::string& name, const Attributes& attributes, stream_offset position) {
    while (active()) {
        Entry& top = stack_.back();
        ++top.depth;
        const Status status = top.handler->startElement(name, attributes, position);
        if (status.value == Status::Done) {
            stop();  // the handler wants nothing more of this element
            return;
        }
        if (status.value != Status::Delegate) return;
        if (!status.delegate) throw std::logic_error("[HandlerRoute] Null delegate.");
        // Undoes the count, since the delegate owns this element; the loop offers the element
        // again to the delegate, whose depth becomes 1.
        --top.depth;
        stack_.push_back({status.delegate, 0});
    }
}

void HandlerRoute::endElement(const std::string& name, stream_offset position) {
    if (!active()) return;
    Entry& top = stack_.back();
    if (top.depth == 0) return;  // an end tag of an element the route never saw open
    --top.depth;
    const Status status = top.handler->endElement(name, position);
    // Pops only after the call, so the delegate still sees its own end tag; the root entry is
    // never popped.
    if (top.depth == 0 && stack_.size() > 1) stack_.pop_back();
    if (status.value == Status::Done) stop();
}

void HandlerRoute::characters(const std::string& text, stream_offset position) {
    if (!active()) return;
    if (stack_.back().handler->characters(text, position).value == Status::Done) stop();
}

}  // namespace summary
}  // namespace kavro
