#include "minimxml/Attributes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace kavro {
namespace minimxml {
namespace SAXParser {

Attributes::Attributes(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    for (const auto& item : items) set(item.first, item.second);
}

namespace {

// Three-way comparison of two names byte by byte as unsigned char, the order of
// std::string_view. Attribute names mostly differ in their first byte, so a plain loop
// ends sooner than a library call.
int compareNames(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && compareNames(a, b) == 0));
}

// Maps up to this size are searched slot by slot (most names differ in length).
constexpr std::size_t kLinearFind = 8;

// add() inserts in order while the map is smaller than this, and appends past it.
constexpr std::size_t kSortedInsert = 16;

}  // namespace

std::size_t Attributes::lowerBound(std::string_view name) const {
    std::size_t lo = 0, hi = slots_.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (compareNames(nameAt(mid), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {

// True when `view` points into the first `used` bytes of `text` (appending to `text`
// could then move it).
bool inside(const std::string& text, std::size_t used, std::string_view view) {
    std::less<const char*> before;
    return !view.empty() && !before(view.data(), text.data()) &&
           before(view.data(), text.data() + used);
}

}  // namespace

namespace {

// Copies n bytes; names and values are short, and two overlapping loads of 8 or 4 bytes
// (reading only inside the source) copy them without a library call.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > 16) {
        std::memcpy(to, from, n);
    }
}

}  // namespace

std::size_t Attributes::append(std::string_view text) {
    const std::size_t at = used_;
    if (text.size() > text_.size() - used_)
        text_.resize(std::max({2 * text_.size(), used_ + text.size(), std::size_t(256)}));
    copyShort(&text_[at], text.data(), text.size());
    used_ += text.size();
    return at;
}

void Attributes::set(std::string_view name, std::string_view value) {
    finish();
    if (inside(text_, used_, name) || inside(text_, used_, value)) {
        std::string ownName(name), ownValue(value);
        set(ownName, ownValue);
        return;
    }
    std::size_t pos = lowerBound(name);
    std::size_t valueBegin;
    if (pos < slots_.size() && sameName(nameAt(pos), name)) {
        valueBegin = append(value);
        slots_[pos].valueBegin = valueBegin;
        slots_[pos].valueSize = value.size();
        return;
    }
    std::size_t nameBegin = append(name);
    valueBegin = append(value);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(pos),
                  Slot{nameBegin, name.size(), valueBegin, value.size()});
}

void Attributes::add(std::string_view name, std::string_view value) {
    // Tags of a few attributes keep the sorted insert, which costs no sort afterwards.
    if (!unsorted_ && slots_.size() < kSortedInsert) {
        set(name, value);
        return;
    }
    if (inside(text_, used_, name) || inside(text_, used_, value)) {
        std::string ownName(name), ownValue(value);
        add(ownName, ownValue);
        return;
    }
    const std::size_t nameBegin = append(name);
    const std::size_t valueBegin = append(value);
    slots_.push_back(Slot{nameBegin, name.size(), valueBegin, value.size()});
    unsorted_ = true;
}

void Attributes::finish() {
    if (!unsorted_) return;
    unsorted_ = false;
    // A stable sort keeps equal names in the order they came, so the last of each run
    // is the value that stays.
    std::stable_sort(slots_.begin(), slots_.end(), [this](const Slot& a, const Slot& b) {
        return compareNames(std::string_view(text_.data() + a.nameBegin, a.nameSize),
                            std::string_view(text_.data() + b.nameBegin, b.nameSize)) < 0;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (kept > 0 && sameName(nameAt(kept - 1), nameAt(i)))
            slots_[kept - 1] = slots_[i];
        else
            slots_[kept++] = slots_[i];
    }
    slots_.resize(kept);
}

Attributes::const_iterator Attributes::find(std::string_view name) const {
    if (slots_.size() <= kLinearFind) {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (sameName(nameAt(i), name)) return const_iterator(this, i);
        return end();
    }
    std::size_t pos = lowerBound(name);
    if (pos < slots_.size() && sameName(nameAt(pos), name)) return const_iterator(this, pos);
    return end();
}

std::string_view Attributes::value(std::string_view name) const {
    const_iterator it = find(name);
    return it == end() ? std::string_view() : at(it.index_).value;
}

bool Attributes::operator==(const Attributes& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Attribute a = at(i), b = other.at(i);
        if (a.name != b.name || a.value != b.value) return false;
    }
    return true;
}

}  // namespace SAXParser
}  // namespace minimxml
}  // namespace kavro
