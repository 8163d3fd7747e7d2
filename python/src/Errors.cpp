/*
 * Turns C++ failures into kavro's Python exceptions. bindErrors creates kavro.Error and its
 * subclasses on the module and registers a translator for this module only. Failure::of, opening
 * and located build a Failure from a caught exception, getting its kind, message and offset from
 * summary::classify and then shaping the message Python shows. When the translator meets a
 * Failure, raise looks up the class by name on kavro._kavro at that moment, creates the instance
 * and sets it as the pending Python exception. Any other C++ exception is first passed through
 * Failure::of with no file name.
 */
#include "Errors.hpp"

#include <utility>

namespace kavro {
namespace python {

namespace py = pybind11;

namespace {

// The kind of a C++ failure (summary::classify), its message and offset.
ErrorKind kindOf(const std::exception_ptr& failure, std::string& message, std::int64_t& offset) {
    // classify is asked once, and its message and offset are moved into the caller's fields.
    summary::Failure f = summary::classify(failure);
    message = std::move(f.message);
    offset = f.offset;
    return f.kind;
}

// text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + '"';
}

// Strips line feeds, carriage returns, blanks and tabs from the end only; e.g. "bad value\r\n"
// becomes "bad value".
std::string stripTrailing(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// The kavro exception class of a kind; null for a fault of the library (a position the
// file gives is damage in it, as a number that does not convert).
const char* pythonName(ErrorKind kind) {
    // NoMemory is never looked up here: raise handles it first, and located checks it apart.
    switch (kind) {
    case ErrorKind::NotReadable: return "FileNotReadableError";
    case ErrorKind::Unsupported: return "UnsupportedFormatError";
    case ErrorKind::Position:
    case ErrorKind::Malformed: return "MalformedDataError";
    default: return nullptr;
    }
}

// Sets the Python exception for f.
void raise(const Failure& f) {
    // An opening refusal becomes MsFileNotFoundError when nothing is there, else
    // FileNotReadableError.
    if (f.refusal) {
        py::object cls = py::module_::import("kavro._kavro").attr(f.refusal->notFound ? "MsFileNotFoundError"
                                                                                        : "FileNotReadableError");
        // With errno 0 the exception gets the text alone; otherwise OSError's three arguments
        // (errno, text, file name) fill its errno, strerror and filename.
        py::object error = f.refusal->errnoValue == 0 ? cls(f.refusal->text)
                                                      : cls(f.refusal->errnoValue, f.refusal->text, f.refusedName);
        PyErr_SetObject(cls.ptr(), error.ptr());
        return;
    }
    // MemoryError carries only the message, without library_message or offset.
    if (f.kind == ErrorKind::NoMemory) {
        PyErr_SetString(PyExc_MemoryError, f.message.c_str());
        return;
    }
    const char* name = pythonName(f.kind);
    if (!name) {  // a fault of the library, which no file causes
        PyErr_SetString(PyExc_RuntimeError, f.message.c_str());
        return;
    }
    py::object cls = py::module_::import("kavro._kavro").attr(name);
    py::object error = cls(f.message);
    // Set on the instance; the class-level defaults from bindErrors ("" and -1) apply only where
    // this is not done.
    error.attr("library_message") = f.libraryMessage;
    error.attr("offset") = f.offset;
    PyErr_SetObject(cls.ptr(), error.ptr());
}

// A new exception class kavro.NAME with these bases and doc, added to m.
py::object addClass(py::module_& m, const char* name, py::tuple bases, const char* doc) {
    const std::string qualified = std::string("kavro.") + name;
    // PyErr_NewExceptionWithDoc returns a new reference; reinterpret_steal takes it over, and the
    // module attribute keeps the class alive.
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (!cls)
        throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(cls);
    m.attr(name) = owned;
    return owned;
}

}  // namespace

Failure Failure::of(const std::exception_ptr& failure, const std::string& name) {
    Failure f;
    f.kind = kindOf(failure, f.libraryMessage, f.offset);
    // With name "a.mzML" and library message "bad header" this gives "a.mzML: bad header"; a
    // message that already contains the name, or an empty name, is kept as it is.
    f.message = name.empty() || f.libraryMessage.find(name) != std::string::npos ? f.libraryMessage
                                                                                  : name + ": " + f.libraryMessage;
    return f;
}

Failure Failure::opening(const std::exception_ptr& failure, const std::string& name) {
    Failure f = of(failure, name);
    // The failure is classified again to ask openRefusal; when it is a refusal, the name is kept
    // as the OSError filename and the refusal's text replaces the message.
    const summary::Failure classified = summary::classify(failure);
    f.refusal = summary::openRefusal(classified);
    if (f.refusal) {
        f.refusedName = name;
        f.message = f.refusal->text;
    }
    return f;
}

Failure Failure::located(const std::exception_ptr& failure, const std::string& name, const char* what,
                         std::size_t index, const std::string& id) {
    Failure f;
    f.kind = kindOf(failure, f.libraryMessage, f.offset);
    // Out of memory and library faults keep the library message bare, without a location.
    if (f.kind == ErrorKind::NoMemory || !pythonName(f.kind)) {
        f.message = f.libraryMessage;
        return f;
    }
    // E.g. "a.mzML: spectrum 12 (id \"x\"): bad array", the id quoted with its control characters
    // escaped.
    f.message = name + ": " + what + " " + std::to_string(index);
    if (!id.empty())
        f.message += " (id " + quoted(id) + ")";
    // Some messages end with the file's line break; the located one stays on one line.
    f.message += ": " + stripTrailing(f.libraryMessage);
    return f;
}

void bindErrors(py::module_& m) {
    // The base class holds the defaults of library_message and offset for instances raised without
    // them.
    py::object error = addClass(m, "Error", py::make_tuple(py::handle(PyExc_Exception)),
        "Base class of the failures a data file causes. library_message is the library's own message "
        "(the message without the file and element it names); offset the byte offset of the fault in the "
        "file, -1 when unknown.");
    error.attr("library_message") = "";
    error.attr("offset") = -1;
    // Its bases include OSError, so except OSError catches it; MsFileNotFoundError adds
    // FileNotFoundError the same way.
    py::object notReadable = addClass(m, "FileNotReadableError", py::make_tuple(error, py::handle(PyExc_OSError)),
        "The file cannot be read: a directory, no permission, not a regular file.");
    addClass(m, "MsFileNotFoundError", py::make_tuple(notReadable, py::handle(PyExc_FileNotFoundError)),
             "Nothing exists at the path, or the path is empty.");
    addClass(m, "UnsupportedFormatError", py::make_tuple(error, py::handle(PyExc_ValueError)),
             "No reader recognises the file's format.");
    addClass(m, "MalformedDataError", py::make_tuple(error, py::handle(PyExc_ValueError)),
             "The file is damaged or breaks its format where it was read.");
    // Local: only this module's failures pass here, never another extension's.
    py::register_local_exception_translator([](std::exception_ptr p) {
        // pybind11's own exceptions (IndexError, ValueError and the like) and an already-set
        // Python error are rethrown for pybind11's default handling; any other exception is
        // treated as an unnamed failure.
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const Failure& f) {
            raise(f);
        } catch (const py::builtin_exception&) {
            throw;
        } catch (const py::error_already_set&) {
            throw;
        } catch (...) {
            // No name is known here, so the message gets no prefix.
            raise(Failure::of(std::current_exception(), std::string()));
        }
    });
}

}  // namespace python
}  // namespace kavro
