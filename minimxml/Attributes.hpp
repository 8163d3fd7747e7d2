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

// Ordered map from attribute name to value (both byte strings), iterated in name
// order; setting a name again replaces its value. Names and values live in one text
// buffer that is reused when the map is cleared, so the parser fills it for tag after
// tag without a heap allocation per attribute. Views handed out stay valid until the
// map is next modified.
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

    // Sets `name` to `value`, replacing an earlier value of the same name.
    void set(std::string_view name, std::string_view value);

    // The same for a tag being read, in linear time however many attributes it has: past
    // the first few the entries are appended as they come, and finish() sorts them once
    // (of equal names the last value stays). Call finish() before any other use.
    void add(std::string_view name, std::string_view value);
    void finish();

    // The entry named `name`, or end().
    const_iterator find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != end(); }
    // The value of `name`; empty when absent.
    std::string_view value(std::string_view name) const;

    std::size_t size() const { return slots_.size(); }
    // Every name and value back to back (values replaced by set() among them), for a scan
    // of them all at once; valid as the views are.
    std::string_view bytes() const { return std::string_view(text_.data(), used_); }
    bool empty() const { return slots_.empty(); }
    // Removes every entry and keeps the storage for reuse.
    void clear() {
        used_ = 0;
        slots_.clear();
        unsorted_ = false;
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, slots_.size()); }

    bool operator==(const Attributes& other) const;
    bool operator!=(const Attributes& other) const { return !(*this == other); }

private:
    struct Slot {
        std::size_t nameBegin;   // offset of the name in text_
        std::size_t nameSize;
        std::size_t valueBegin;  // offset of the value in text_
        std::size_t valueSize;
    };

    Attribute at(std::size_t index) const {
        const Slot& s = slots_[index];
        return Attribute{std::string_view(text_.data() + s.nameBegin, s.nameSize),
                         std::string_view(text_.data() + s.valueBegin, s.valueSize)};
    }
    std::string_view nameAt(std::size_t index) const {
        const Slot& s = slots_[index];
        return std::string_view(text_.data() + s.nameBegin, s.nameSize);
    }
    // Index of the first slot whose name is not less than `name`.
    std::size_t lowerBound(std::string_view name) const;
    // Copies `text` to the end of the used part of text_; returns its offset.
    std::size_t append(std::string_view text);

    std::string text_;         // names and values, back to back, in the first used_ bytes;
                               // the bytes after them are room for more
    std::size_t used_ = 0;
    std::vector<Slot> slots_;  // sorted by name, unless unsorted_
    bool unsorted_ = false;    // add() appended slots that finish() has not sorted yet
};

}  // namespace SAXParser
}  // namespace minimxml
}  // namespace kavro
