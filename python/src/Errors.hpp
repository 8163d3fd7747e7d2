// The failures a file causes, as the Python exceptions of kavro: kavro.Error and its
// subclasses FileNotReadableError (an OSError), MsFileNotFoundError (also a
// FileNotFoundError), UnsupportedFormatError and MalformedDataError (ValueErrors).
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace kavro {
namespace python {

// What Python exception a C++ failure becomes.
enum class ErrorKind { NoMemory, NotReadable, Unsupported, Malformed, Library };

// A C++ failure on its way to Python: its kind, the message Python shows and the
// library's own message (and the byte offset of the fault, -1 when unknown).
class Failure : public std::exception {
public:
    // The failure as it is, its message prefixed by "name: " unless it names the file.
    static Failure of(const std::exception_ptr& failure, const std::string& name);
    // The failure of an element at index (with its id when known), located as
    // "name: what index (id "..."): message".
    static Failure located(const std::exception_ptr& failure, const std::string& name, const char* what,
                           std::size_t index, const std::string& id);

    const char* what() const noexcept override { return message.c_str(); }

    ErrorKind kind = ErrorKind::Library;
    std::string message;
    std::string libraryMessage;
    std::int64_t offset = -1;
};

}  // namespace python
}  // namespace kavro
