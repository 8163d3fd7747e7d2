// The checks a scan kept with a saved gzip index (SavedScan.hpp) meets where it is used:
// the saved index is a hint from an earlier open that anything may have changed or
// crafted (every checksum made right), so an entry is used only once the document says
// the same. An entry leads to the start tag of its element, which carries the entry's
// position as its index, its id and its spotID; the element of the last entry is the last
// of the list, which ends after it, so that the count is the document's. Each check reads
// one element (the last one whole, to its list's end tag). A document that cannot be
// parsed there raises what the parse raises; the caller counts that as a mismatch, or
// passes on what a damaged file raises.
//
// Over the traits of ElementIndex.hpp (element, listElement, elementEntry).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "minimxml/SAXParser.hpp"
#include "msdata/index/SavedScan.hpp"

namespace kavro {
namespace msdata {
namespace savedscan {

// Which entries of a saved scan the document has confirmed, shared by a list and its
// cursors, which may confirm entries from their own threads.
class CheckedEntries {
public:
    explicit CheckedEntries(std::size_t n) : flags_(new std::atomic<bool>[n]()), n_(n) {}
    bool operator[](std::size_t k) const { return k < n_ && flags_[k].load(std::memory_order_acquire); }
    void mark(std::size_t k) {
        if (k < n_) flags_[k].store(true, std::memory_order_release);
    }

private:
    std::unique_ptr<std::atomic<bool>[]> flags_;
    std::size_t n_;
};

// The same spotID, for identities that have one.
template <class Identity>
auto sameSpot(const Identity& a, const Identity& b, int) -> decltype(a.spotID == b.spotID) {
    return a.spotID == b.spotID;
}
template <class Identity>
bool sameSpot(const Identity&, const Identity&, long) {
    return true;
}

// From an entry's offset: the start tags of the list's element, whether the first is the
// entry's, and whether the list's end tag follows. `firstOnly`: stops at the first start
// tag of any element.
template <class Traits>
class HandlerListTail : public minimxml::SAXParser::Handler {
public:
    using Identity = typename Traits::Identity;
    std::size_t elements = 0;  // start tags of the list's element met
    bool firstFits = false;    // the first start tag is that of `expected`'s element, at `position`
    bool listEnded = false;    // the list's end tag was met

    HandlerListTail(const Identity* expected, std::size_t position, bool firstOnly, const Traits& traits)
        : expected_(expected), position_(position), firstOnly_(firstOnly), traits_(traits) {
        autoUnescapeCharacters = false;  // text is not looked at
        outerEndTags = true;             // the parse begins inside the list
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != Traits::element) return firstOnly_ ? Status::Done : Status::Ok;
        if (++elements > 1 || !expected_) return Status::Done;  // an element after the last entry's
        firstFits = fits(attributes);
        return firstFits && !firstOnly_ ? Status::Ok : Status::Done;
    }

    Status endElement(const std::string& name, stream_offset) override {
        if (name != Traits::listElement) return Status::Ok;
        listEnded = true;
        return Status::Done;
    }

private:
    // Whether the start tag's attributes are those of `expected`'s element.
    bool fits(const Attributes& attributes) const {
        if (!attributes.contains("index")) return false;
        unsigned index = 0;
        try {
            getAttribute(attributes, "index", index);
        } catch (const std::exception&) {
            return false;  // not a number: not the entry's element
        }
        Identity found;
        traits_.elementEntry(attributes, found);
        return index == position_ && found.id == expected_->id && sameSpot(found, *expected_, 0);
    }

    const Identity* expected_;
    std::size_t position_;
    bool firstOnly_;
    Traits traits_;
};

// Whether the start tag at entry k's offset is that of entry k's element (index k, the
// entry's id and spotID).
template <class Traits>
bool leadsToItsElement(std::istream& is, const std::vector<typename Traits::Identity>& entries, std::size_t k,
                       const Traits& traits = Traits()) {
    if (k >= entries.size() || entries[k].sourceFilePosition < 0) return false;
    is.clear();
    is.seekg(entries[k].sourceFilePosition);
    if (!is) return false;
    HandlerListTail<Traits> handler(&entries[k], k, true, traits);
    minimxml::SAXParser::parse(is, handler);
    return handler.firstFits;
}

// Whether the list ends after the element of the last entry, with no element after it
// (for no entries: after `from`, where the scan began, before any element).
template <class Traits>
bool endsTheList(std::istream& is, const std::vector<typename Traits::Identity>& entries, std::int64_t from,
                 const Traits& traits = Traits()) {
    const std::int64_t at = entries.empty() ? from : entries.back().sourceFilePosition;
    if (at < 0) return false;
    is.clear();
    is.seekg(at);
    if (!is) return false;
    HandlerListTail<Traits> handler(entries.empty() ? nullptr : &entries.back(), entries.size() - 1, false, traits);
    minimxml::SAXParser::parse(is, handler);
    return handler.listEnded && (entries.empty() ? handler.elements == 0 : handler.elements == 1 && handler.firstFits);
}

}  // namespace savedscan
}  // namespace msdata
}  // namespace kavro
