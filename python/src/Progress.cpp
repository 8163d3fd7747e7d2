/*
 * Implements PythonProgress, which connects the reader's progress reports to a Python callback,
 * and registers kavro.CancelledError. The reader calls the summary::Progress listener, which calls
 * tell() with final set, so the only throttle is the Progress's own interval. tell() takes the
 * GIL, checks for signals, then calls the callback, and notes whether an exception or a False
 * answer stopped the work. After the cancelled work, raiseStopped() raises that exception, or
 * raises CancelledError when the callback declined.
 */
#include "Progress.hpp"

namespace kavro {
namespace python {

PythonProgress::PythonProgress(py::object callback)
    : callback_(std::move(callback)),
      // The Progress already keeps to its interval: every call of the listener is told.
      progress_([this](std::uint64_t done, std::uint64_t total) { return tell(done, total, true); }) {}

PythonProgress::~PythonProgress() {
    // error_ holds Python objects, so it is dropped while holding the GIL.
    if (error_) {
        py::gil_scoped_acquire gil;
        error_.reset();
    }
}

bool PythonProgress::tell(std::uint64_t done, std::uint64_t total, bool final) {
    if (stopped_)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!final && told_ && now - last_ < summary::Progress::kInterval)
        return true;
    told_ = true;
    last_ = now;
    py::gil_scoped_acquire gil;
    // Ctrl-C is checked before the callback; emplace() with no arguments captures the pending
    // Python error.
    if (PyErr_CheckSignals() != 0) {
        error_.emplace();  // takes the pending KeyboardInterrupt
        stopped_ = true;
        return false;
    }
    if (callback_.is_none())
        return true;
    try {
        py::object answer = callback_(done, total);
        // None and truthy answers continue the work.
        if (!answer.is_none() && !answer.cast<bool>()) {
            stopped_ = true;  // cancelled by the callback: no Python exception pending
            return false;
        }
    } catch (py::error_already_set& e) {
        error_.emplace(std::move(e));
        stopped_ = true;
        return false;
    } catch (const py::cast_error&) {
        stopped_ = true;
        return false;
    }
    return true;
}

void PythonProgress::raiseStopped() {
    if (error_) {
        // The error is moved out and cleared, so it is raised only once.
        py::error_already_set e = std::move(*error_);
        error_.reset();
        throw e;
    }
    py::object cls = py::module_::import("kavro._kavro").attr("CancelledError");
    PyErr_SetString(cls.ptr(), "the work was cancelled by its progress callback");
    throw py::error_already_set();
}

void bindProgress(py::module_& m) {
    PyObject* cls = PyErr_NewExceptionWithDoc(
        "kavro.CancelledError", "Long work (xic, the time index) stopped by its progress callback returning False.",
        PyExc_Exception, nullptr);
    if (!cls)
        throw py::error_already_set();
    m.attr("CancelledError") = py::reinterpret_steal<py::object>(cls);
}

}  // namespace python
}  // namespace kavro
