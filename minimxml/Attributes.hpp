// The attributes of one XML start tag.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro {
namespace minimxml {
namespace SAXParser {

// Decodes &lt; &gt; &quot; &apos; and (last) &amp; in the `size` bytes at `data`, in
// place; returns the decoded size.
std::size_t unescapeXML(char* data, std::size_t size);

// Map from attribute name to value (both byte strings), iterated in name order; setting
// a name again replaces its value. The parser fills it with views into the tag it reads
// (add()): nothing is copied and nothing sorted, and a lookup compares the few names a
// tag has one by one. Only values it unescapes are copied, into a text buffer that is
// reused when the map is cleared. The name order, and the removal of names given twice,
// are made on first use (iteration, size(), comparison) or when a lookup meets many
// names. Views handed out stay valid until the map is next modified, and a map filled
// by the parser only while the parser's event is running; copies own their text.
class Attributes {
public:
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Attribute;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Attribute;

        struct Arrow {
            Attribute attribute;
            const Attribute* operator->() const { return &attribute; }
        };

        const_iterator() = default;
        Attribute operator*() const { return owner_->at(index_); }
        Arrow operator->() const { return Arrow{owner_->at(index_)}; }
        const_iterator& operator++() { ++index_; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
        const_iterator& operator--() { --index_; return *this; }
        const_iterator& operator+=(difference_type n) { index_ += n; return *this; }
        const_iterator operator+(difference_type n) const { const_iterator it = *this; return it += n; }
        difference_type operator-(const const_iterator& other) const {
            return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

    private:
        friend class Attributes;
        const_iterator(const Attributes* owner, std::size_t index) : owner_(owner), index_(index) {}
        const Attributes* owner_ = nullptr;
        std::size_t index_ = 0;
    };

    Attributes() = default;
    Attributes(std::initializer_list<std::pair<std::string_view, std::string_view>> items);
    // A copy owns the names and values it holds, whatever the original viewed.
    Attributes(const Attributes& other);
    Attributes& operator=(const Attributes& other);
    Attributes(Attributes&& other) noexcept = default;
    Attributes& operator=(Attributes&& other) noexcept = default;

    // Sets `name` to `value` (copied), replacing an earlier value of the same name.
    void set(std::string_view name, std::string_view value);

    // The same for a tag being read: the views are kept as they are, so the bytes they
    // view must outlive every use of the map. Of equal names the last value stays.
    void add(std::string_view name, std::string_view value);
    // As add(), for a value whose predefined entities are to be decoded: the value is
    // copied and decoded. `written` is the value as the tag holds it (for bytes()).
    void addUnescaped(std::string_view name, std::string_view written);

    // The entry named `name`, or end(). The iterator walks the map in name order, which
    // find() makes when it is not yet there: a lookup of one value is get().
    const_iterator find(std::string_view name) const;
    // Sets `value` to the value of `name` and returns true when `name` is there.
    bool get(std::string_view name, std::string_view& value) const {
        const Slot* s = lookup(name);
        if (s) value = std::string_view(s->value, s->valueSize);
        return s != nullptr;
    }
    bool contains(std::string_view name) const { return lookup(name) != nullptr; }
    // The value of `name`; empty when absent.
    std::string_view value(std::string_view name) const {
        const Slot* s = lookup(name);
        return s ? std::string_view(s->value, s->valueSize) : std::string_view();
    }

    std::size_t size() const {
        order();
        return slots_.size();
    }
    // Bytes that hold every name and value, for a scan of them all at once: for a map that
    // add() filled, the stretch of the tag from the first name to the end of the last
    // value as written (the blanks, `=` and quotes between them included, entities not
    // decoded); for a map made by set(), the names and values back to back.
    std::string_view bytes() const;
    bool empty() const { return slots_.empty(); }
    // Removes every entry and keeps the storage for reuse.
    void clear() {
        used_ = 0;
        slots_.clear();
        ordered_ = true;
        viewBegin_ = viewEnd_ = nullptr;
    }

    const_iterator begin() const {
        order();
        return const_iterator(this, 0);
    }
    const_iterator end() const {
        order();
        return const_iterator(this, slots_.size());
    }

    bool operator==(const Attributes& other) const;
    bool operator!=(const Attributes& other) const { return !(*this == other); }

private:
    struct Slot {
        const char* name;
        std::size_t nameSize;
        const char* value;
        std::size_t valueSize;
    };

    Attribute at(std::size_t index) const {
        const Slot& s = slots_[index];
        return Attribute{std::string_view(s.name, s.nameSize), std::string_view(s.value, s.valueSize)};
    }
    // The slot that holds `name` (the last one added, when not yet ordered), or null.
    const Slot* lookup(std::string_view name) const;
    // Sorts the slots by name once, keeping the last of equal names.
    void order() const;
    // Copies `text` to the end of the used part of text_; returns where it went. Growing
    // text_ moves the slots that point into it along, and nothing else.
    char* append(std::string_view text);
    // Makes room for `more` bytes past the used part, moving the slots along.
    void grow(std::size_t more);
    // Copies every viewed name and value into text_.
    void own();

    std::vector<char> text_;       // copied names and values, in the first used_ bytes
    std::size_t used_ = 0;
    mutable std::vector<Slot> slots_;  // in the order added, or by name once ordered_
    mutable bool ordered_ = true;  // sorted by name, without equal names
    const char* viewBegin_ = nullptr;  // the stretch of the tag that add() views
    const char* viewEnd_ = nullptr;
};

}  // namespace SAXParser
}  // namespace minimxml
}  // namespace kavro
