// Attribute helpers shared by the mzML handlers.
#pragma once
#include <charconv>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "minimxml/SAXParser.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace IO {
namespace detail {

using minimxml::SAXParser::Attributes;

// The value of name passed through decodeXmlId; empty when absent.
inline std::string decodedAttribute(const Attributes& attributes, std::string_view name) {
    std::string value(attributes.value(name));
    if (value.find("_x00") != std::string::npos) minimxml::SAXParser::decodeXmlId(value);
    return value;
}

// Sets reference to a new T carrying only the (decoded) id held by attribute name;
// leaves it alone when the attribute is absent or empty.
template <typename T>
void readReference(const Attributes& attributes, std::string_view name, std::shared_ptr<T>& reference) {
    std::string id = decodedAttribute(attributes, name);
    if (!id.empty()) reference = std::make_shared<T>(id);
}

// Reads an unsigned attribute (strtoul, base 0) into a size; unchanged when absent.
inline void readUnsigned(const Attributes& attributes, std::string_view name, std::size_t& result) {
    if (!attributes.contains(name)) return;
    unsigned value = 0;
    minimxml::SAXParser::Handler::getAttribute(attributes, name, value);
    result = value;
}

// The count attribute of a list element when it is a whole number (decimal digits that
// fit a size); empty when it is absent, negative or no number at all.
inline std::optional<std::size_t> declaredCount(const Attributes& attributes) {
    const std::string_view text = attributes.value("count");
    std::size_t value = 0;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// An element the handler does not take, at the offset of its start tag.
[[noreturn]] inline void throwUnexpected(const char* handler, const std::string& name,
                                         minimxml::stream_offset position) {
    throw util::malformed_data_error(std::string("[IO::") + handler + "] Unexpected element name: " + name, position);
}

[[noreturn]] inline void throwUnknown(const char* handler, const std::string& name, minimxml::stream_offset position) {
    throw util::malformed_data_error(std::string("[IO::") + handler + "] Unknown element " + name, position);
}

// A handler used without the object it fills: the caller's fault, never the file's.
[[noreturn]] inline void throwNull(const char* handler, const char* target) {
    throw std::logic_error(std::string("[IO::") + handler + "] Null " + target + ".");
}

}  // namespace detail
}  // namespace IO
}  // namespace msdata
}  // namespace kavro
