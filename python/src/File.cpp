// Opening and closing: kavro._kavro.open_file(), version(), and MsFile's lifetime, name
// and spectrum count.
#include <pybind11/stl.h>

#include <optional>
#include <vector>

#include "Bindings.hpp"
#include "msdata/reader/Version.hpp"
#include "util/debug_notes.hpp"
#include "util/gzip/gzip_index_options.hpp"

namespace kavro {
namespace python {

namespace {

// Opens path (bytes as the system names the file) under the display name name.
py::tuple openFile(const std::string& path, const std::string& name, std::optional<std::string> savedIndexDir) {
    // The debug callback holds its own shared_ptr to notes, so notes stays valid for as long as
    // the reader keeps the callback.
    auto notes = std::make_shared<util::DebugNotes>();
    std::unique_ptr<summary::MsFileReader> reader;
    {
        // The GIL is released while the reader is created, so other Python threads run during the
        // open.
        py::gil_scoped_release nogil;
        try {
            // Only with a saved index directory is a debug callback given; without one nothing is
            // added to notes here.
            if (savedIndexDir) {
                util::gzip_index_options options;
                options.savedIndexDir = *savedIndexDir;
                options.debug = [notes](const std::string& line) { notes->add(line); };
                reader = std::make_unique<summary::MsFileReader>(path, options);
            } else {
                reader = std::make_unique<summary::MsFileReader>(path);
            }
        } catch (...) {
            // Unwinding leaves the nogil scope, which takes the GIL back before the Failure
            // reaches pybind11's translator; opening() chooses between MsFileNotFoundError,
            // FileNotReadableError and the failure's own kind.
            throw Failure::opening(std::current_exception(), name);
        }
    }
    // The FileHandle is made as a shared_ptr, the holder type of MsFile, so Python objects can
    // share it.
    return py::make_tuple(std::make_shared<FileHandle>(name, std::move(reader)), notes->take());
}

}  // namespace

void bindFile(py::module_& m, MsFileClass& file) {
    m.def("open_file", &openFile, py::arg("path"), py::arg("name"), py::arg("saved_index_dir") = py::none(),
          "Opens path (named name in messages) and returns (MsFile, notes on the saved index).");
    m.def("version", [] { return msdata::softwareVersion(); }, "The version of the native library.");

    file.def_property_readonly("name", &FileHandle::name, "The file's name as it was opened.");
    file.def("close", &FileHandle::close, R"doc(Closes the file once the calls in progress are done; later calls do nothing.

Calls made after close() has started raise ValueError. Ctrl-C ends the wait with
KeyboardInterrupt; the file is then closed when the last call in progress ends. Called
from inside a call on the same file (from a progress callback) it raises RuntimeError
and the file stays open.)doc");
    file.def_property_readonly("closed", &FileHandle::closed, "Whether close() has been called.");
    // Taking the shared holder and returning it gives the with target the same MsFile object.
    file.def("__enter__", [](const FilePtr& f) {
        f->checkOpen();
        return f;
    }, "The file itself, for a with block; ValueError when it is closed.");
    // Returning false lets an exception raised in the with block go on after the file is closed.
    file.def("__exit__", [](FileHandle& f, py::args) {
        f.close();
        return false;
    }, "Closes the file at the end of a with block.");
    // Each count runs as a call on the file, so it raises ValueError once the file is closed.
    file.def("spectrum_count", [](const FileHandle& f) { return f.read([](const summary::MsFileReader& r) {
        return r.spectrumCount(); }); }, R"doc(Number of spectra.

The spectra of a gzip file are found as they are read: unless a saved index knew them,
the first call reads on to the end of the spectrum list, once.)doc");
    file.def("known_spectrum_count", [](const FileHandle& f) { return f.read([](const summary::MsFileReader& r) {
        return r.knownSpectrumCount(); }); },
        "Number of spectra when known without reading on; None while a gzip file's spectra are not all found.");
    file.def("__len__", [](const FileHandle& f) { return f.read([](const summary::MsFileReader& r) {
        return r.spectrumCount(); }); }, "Number of spectra, as spectrum_count().");
    // The known count alone is used, so a repr never reads on through a gzip file; e.g.
    // "<kavro.MsFile a.mzML (? spectra)>" while the count is not known.
    file.def("__repr__", [](const FileHandle& f) {
        std::optional<std::size_t> n;
        const bool closed = f.closed();
        if (!closed)
            n = f.read([](const summary::MsFileReader& r) { return r.knownSpectrumCount(); });
        return "<kavro.MsFile " + f.name() + (closed ? std::string(" (closed)")
                                                       : " (" + (n ? std::to_string(*n) : std::string("?")) + " spectra)") + ">";
    });
}

}  // namespace python
}  // namespace kavro
