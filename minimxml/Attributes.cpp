#include "minimxml/Attributes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace kavro {
namespace minimxml {
namespace SAXParser {

namespace {

// Three-way comparison of two names byte by byte as unsigned char, the order of
// std::string_view. Attribute names mostly differ in their first byte, so a plain loop
// ends sooner than a library call.
int compareNames(const char* a, std::size_t an, const char* b, std::size_t bn) {
    const std::size_t n = an < bn ? an : bn;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return an < bn ? -1 : (an > bn ? 1 : 0);
}

// Most names differ in length or in their first byte.
inline bool sameName(const char* a, std::size_t an, std::string_view b) {
    return an == b.size() && (an == 0 || (a[0] == b[0] && std::memcmp(a, b.data(), an) == 0));
}

// Maps up to this size are searched slot by slot, unordered; larger ones are ordered
// at their first lookup and searched by halves.
constexpr std::size_t kLinearFind = 16;

// True when `p` points into [begin, end).
bool inside(const char* p, const char* begin, const char* end) {
    std::less<const char*> before;
    return !before(p, begin) && before(p, end);
}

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

Attributes::Attributes(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    for (const auto& item : items) set(item.first, item.second);
}

Attributes::Attributes(const Attributes& other) { *this = other; }

Attributes& Attributes::operator=(const Attributes& other) {
    if (this == &other) return *this;
    other.order();
    clear();
    std::size_t total = 0;
    for (const Slot& s : other.slots_) total += s.nameSize + s.valueSize;
    if (text_.size() < total) text_.resize(total);
    slots_.reserve(other.slots_.size());
    for (const Slot& s : other.slots_) {
        const char* name = append(std::string_view(s.name, s.nameSize));
        const char* value = append(std::string_view(s.value, s.valueSize));
        slots_.push_back(Slot{name, s.nameSize, value, s.valueSize});
    }
    return *this;
}

void Attributes::grow(std::size_t more) {
    const char* oldBegin = text_.data();
    const char* oldEnd = oldBegin + used_;
    std::vector<char> grown(std::max({2 * text_.size(), used_ + more, std::size_t(256)}));
    if (used_) std::memcpy(grown.data(), oldBegin, used_);
    // Slots that point into the old storage move along with their bytes.
    for (Slot& s : slots_) {
        if (inside(s.name, oldBegin, oldEnd)) s.name = grown.data() + (s.name - oldBegin);
        if (inside(s.value, oldBegin, oldEnd)) s.value = grown.data() + (s.value - oldBegin);
    }
    text_.swap(grown);
}

char* Attributes::append(std::string_view text) {
    if (text.size() > text_.size() - used_) grow(text.size());
    char* at = text_.data() + used_;
    copyShort(at, text.data(), text.size());
    used_ += text.size();
    return at;
}

void Attributes::own() {
    if (!viewBegin_) return;
    // Every view points outside text_, which may move while they are copied.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const bool nameViewed = !inside(slots_[i].name, text_.data(), text_.data() + used_);
        const bool valueViewed = !inside(slots_[i].value, text_.data(), text_.data() + used_);
        if (nameViewed) {
            const char* name = append(std::string_view(slots_[i].name, slots_[i].nameSize));
            slots_[i].name = name;
        }
        if (valueViewed) {
            const char* value = append(std::string_view(slots_[i].value, slots_[i].valueSize));
            slots_[i].value = value;
        }
    }
    viewBegin_ = viewEnd_ = nullptr;
}

void Attributes::set(std::string_view name, std::string_view value) {
    const char* const begin = text_.data();
    const char* const end = begin + used_;
    if ((!name.empty() && inside(name.data(), begin, end)) || (!value.empty() && inside(value.data(), begin, end))) {
        std::string ownName(name), ownValue(value);
        set(ownName, ownValue);
        return;
    }
    own();
    order();
    // Binary search for the first slot whose name is not less than `name`.
    std::size_t lo = 0, hi = slots_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (compareNames(slots_[mid].name, slots_[mid].nameSize, name.data(), name.size()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < slots_.size() && sameName(slots_[lo].name, slots_[lo].nameSize, name)) {
        const char* v = append(value);
        slots_[lo].value = v;
        slots_[lo].valueSize = value.size();
        return;
    }
    // Room for both first: growing for the value would move the name's bytes.
    if (name.size() + value.size() > text_.size() - used_) grow(name.size() + value.size());
    const char* n = append(name);
    const char* v = append(value);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(lo), Slot{n, name.size(), v, value.size()});
}

void Attributes::add(std::string_view name, std::string_view value) {
    if (!viewBegin_ || name.data() < viewBegin_) viewBegin_ = name.data();
    if (value.data() + value.size() > viewEnd_) viewEnd_ = value.data() + value.size();
    slots_.push_back(Slot{name.data(), name.size(), value.data(), value.size()});
    ordered_ = slots_.size() == 1;
}

void Attributes::addUnescaped(std::string_view name, std::string_view written) {
    char* at = append(written);
    const std::size_t size = unescapeXML(at, written.size());
    used_ -= written.size() - size;
    if (!viewBegin_ || name.data() < viewBegin_) viewBegin_ = name.data();
    if (written.data() + written.size() > viewEnd_) viewEnd_ = written.data() + written.size();
    slots_.push_back(Slot{name.data(), name.size(), at, size});
    ordered_ = slots_.size() == 1;
}

void Attributes::order() const {
    if (ordered_) return;
    ordered_ = true;
    // A stable sort keeps equal names in the order they came, so the last of each run
    // is the value that stays.
    std::stable_sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
        return compareNames(a.name, a.nameSize, b.name, b.nameSize) < 0;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (kept > 0 && sameName(slots_[kept - 1].name, slots_[kept - 1].nameSize,
                                 std::string_view(slots_[i].name, slots_[i].nameSize)))
            slots_[kept - 1] = slots_[i];
        else
            slots_[kept++] = slots_[i];
    }
    slots_.resize(kept);
}

const Attributes::Slot* Attributes::lookup(std::string_view name) const {
    const std::size_t n = slots_.size();
    if (n <= kLinearFind) {
        // From the back: of equal names added, the last one counts.
        for (std::size_t i = n; i-- > 0;)
            if (sameName(slots_[i].name, slots_[i].nameSize, name)) return &slots_[i];
        return nullptr;
    }
    order();
    std::size_t lo = 0, hi = slots_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (compareNames(slots_[mid].name, slots_[mid].nameSize, name.data(), name.size()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < slots_.size() && sameName(slots_[lo].name, slots_[lo].nameSize, name)) return &slots_[lo];
    return nullptr;
}

Attributes::const_iterator Attributes::find(std::string_view name) const {
    const Slot* s = lookup(name);
    if (!s) return end();
    // The index in name order: the slot found, once the slots are ordered.
    if (!ordered_) {
        order();
        s = lookup(name);
    }
    return const_iterator(this, static_cast<std::size_t>(s - slots_.data()));
}

std::string_view Attributes::bytes() const {
    if (viewBegin_) return std::string_view(viewBegin_, static_cast<std::size_t>(viewEnd_ - viewBegin_));
    return std::string_view(text_.data(), used_);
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
