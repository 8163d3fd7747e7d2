// Long work (the time index, ion chromatograms, a file check) seen from Python: a
// progress callback told with the GIL taken at most a few times a second, and the work
// cancelled by Ctrl-C (KeyboardInterrupt), by an exception of the callback or by the
// callback returning False.
#pragma once
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "summary/Progress.hpp"

namespace kavro {
namespace python {

namespace py = pybind11;

class PythonProgress {
public:
    // callback: None, or callable(done, total); called with the GIL, at most once per interval.
    explicit PythonProgress(py::object callback);
    ~PythonProgress();
    PythonProgress(const PythonProgress&) = delete;
    PythonProgress& operator=(const PythonProgress&) = delete;

    // The Progress to hand to the reader (its listener takes the GIL itself).
    summary::Progress* get() { return &progress_; }

    // Told from any thread without the GIL: calls the callback and checks for signals
    // when the interval has passed (or always when final); false once the work should stop.
    bool tell(std::uint64_t done, std::uint64_t total, bool final = false);

    // After the work (with the GIL): raises what stopped it (KeyboardInterrupt, the
    // callback's exception), else kavro.CancelledError when the callback cancelled.
    [[noreturn]] void raiseStopped();
    // Whether the work was stopped by a Python exception (Ctrl-C, the callback's) rather
    // than by the callback returning False.
    bool failed() const { return error_.has_value(); }

private:
    py::object callback_;
    std::optional<py::error_already_set> error_;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point last_;
    bool told_ = false;
    summary::Progress progress_;
};

// Runs body(progress) (called with the GIL, which body's read releases) with a
// PythonProgress, turning summary::Cancelled into the Python exception that stopped the work.
template <typename F>
auto withProgress(const py::object& callback, F&& body) {
    PythonProgress progress(callback);
    try {
        return body(progress.get());
    } catch (const summary::Cancelled&) {
        progress.raiseStopped();
    }
}

// Binds kavro.CancelledError.
void bindProgress(py::module_& m);

}  // namespace python
}  // namespace kavro
