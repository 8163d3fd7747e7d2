// The failures a file causes, as the Python exceptions of kavro: kavro.Error and its
// subclasses FileNotReadableError (an OSError), MsFileNotFoundError (also a
// FileNotFoundError), UnsupportedFormatError and MalformedDataError (ValueErrors).
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "summary/Failure.hpp"

namespace kavro {
namespace python {

// What Python exception a C++ failure becomes: its kind as summary::classify sorts it.
using ErrorKind = summary::FailureKind;

// A C++ failure on its way to Python: its kind, the message Python shows and the
// library's own message (and the byte offset of the fault, -1 when unknown).
class Failure : public std::exception {
public:
    // The failure as it is, its message prefixed by "name: " unless it names the file.
    static Failure of(const std::exception_ptr& failure, const std::string& name);
    // The failure of opening the file `name`: a name that is empty or where nothing exists
    // is MsFileNotFoundError, a directory or a file that may not be read
    // FileNotReadableError, each made as OSError(errno, text, name) ("no such file", "is a
    // directory", "permission denied"; "no file name given" alone); else as of() makes it.
    static Failure opening(const std::exception_ptr& failure, const std::string& name);
    // The failure of an element at index (with its id when known), located as
    // "name: what index (id "..."): message".
    static Failure located(const std::exception_ptr& failure, const std::string& name, const char* what,
                           std::size_t index, const std::string& id);

    const char* what() const noexcept override { return message.c_str(); }

    ErrorKind kind = ErrorKind::Library;
    std::string message;
    std::string libraryMessage;
    std::int64_t offset = -1;
    // For a file that cannot be opened, said in the words of summary::openRefusal: the
    // file's name and whether nothing is there; message is then the refusal's text.
    std::optional<summary::OpenRefusal> refusal;
    std::string refusedName;
};

// Adds the exception classes to the module and the translator of Failure into them.
void bindErrors(pybind11::module_& m);

}  // namespace python
}  // namespace kavro
