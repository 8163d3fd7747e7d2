#include "minimxml/Attributes.hpp"

#include <functional>

namespace kavro {
namespace minimxml {
namespace SAXParser {

Attributes::Attributes(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    for (const auto& item : items) set(item.first, item.second);
}

std::size_t Attributes::lowerBound(std::string_view name) const {
    std::size_t lo = 0, hi = slots_.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (nameAt(mid) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {

// True when `view` points into `text` (appending to `text` could then move it).
bool inside(const std::string& text, std::string_view view) {
    std::less<const char*> before;
    return !view.empty() && !before(view.data(), text.data()) &&
           before(view.data(), text.data() + text.size());
}

}  // namespace

void Attributes::set(std::string_view name, std::string_view value) {
    if (inside(text_, name) || inside(text_, value)) {
        std::string ownName(name), ownValue(value);
        set(ownName, ownValue);
        return;
    }
    std::size_t pos = lowerBound(name);
    std::size_t valueBegin;
    if (pos < slots_.size() && nameAt(pos) == name) {
        valueBegin = text_.size();
        text_.append(value);
        slots_[pos].valueBegin = valueBegin;
        slots_[pos].valueSize = value.size();
        return;
    }
    std::size_t nameBegin = text_.size();
    text_.append(name);
    valueBegin = text_.size();
    text_.append(value);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(pos),
                  Slot{nameBegin, name.size(), valueBegin, value.size()});
}

Attributes::const_iterator Attributes::find(std::string_view name) const {
    std::size_t pos = lowerBound(name);
    if (pos < slots_.size() && nameAt(pos) == name) return const_iterator(this, pos);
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
