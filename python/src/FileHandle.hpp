// An open file as the Python objects share it: the reader and the calls in progress (which
// close() waits for, and which say what thread is inside one). Which calls on the reader
// run side by side is the reader's own policy (summary::MsFileReader), as for Java. Every
// wait here ends on Ctrl-C.
#pragma once
#include <pybind11/pybind11.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Errors.hpp"
#include "Position.hpp"
#include "summary/reader/MsFileReader.hpp"

namespace kavro {
namespace python {

class FileHandle {
public:
    FileHandle(std::string name, std::unique_ptr<summary::MsFileReader> reader)
        : name_(std::move(name)), reader_(std::move(reader)) {}

    // The file's name as it was opened, for messages.
    const std::string& name() const { return name_; }

    // What body(reader) gives, run without the GIL as a call in progress; ValueError once
    // the file is closed (or closing). Any call may come from several threads at once, and
    // from inside a progress callback of another call.
    template <typename F>
    auto read(F&& body) const {
        pybind11::gil_scoped_release nogil;
        const Call call(*this);
        return body(call.reader());
    }

    // read(body) for spectrum index, a failure located at the spectrum (its file, position
    // and id) as MalformedDataError and its siblings.
    template <typename F>
    auto readSpectrum(std::size_t index, F&& body) const {
        return read([&](const summary::MsFileReader& r) {
            try {
                return body(r);
            } catch (const pybind11::builtin_exception&) {
                throw;
            } catch (...) {
                std::exception_ptr failure = std::current_exception();
                throw Failure::located(failure, name_, "spectrum", index, idOr(r, index, true));
            }
        });
    }
    // read(body) for chromatogram index, failures located as readSpectrum's.
    template <typename F>
    auto readChromatogram(std::size_t index, F&& body) const {
        return read([&](const summary::MsFileReader& r) {
            try {
                return body(r);
            } catch (const pybind11::builtin_exception&) {
                throw;
            } catch (...) {
                std::exception_ptr failure = std::current_exception();
                throw Failure::located(failure, name_, "chromatogram", index, idOr(r, index, false));
            }
        });
    }

    // Closes the reader once the calls in progress are done; later calls do nothing. New
    // calls are refused from the start of the wait. Ctrl-C ends the wait with
    // KeyboardInterrupt, the close then done by the last call to end. Called from inside a
    // call on this file in the same thread (a progress callback), it raises RuntimeError
    // and leaves the file open: waiting there would never end.
    void close();
    // Whether close() has been called.
    bool closed() const;
    // ValueError when the file is closed (entering a with block).
    void checkOpen() const;

    // The position a Python index names (negative from the end), checked without reading
    // past it; IndexError when there is no spectrum there.
    std::size_t spectrumIndex(const Position& index) const;
    // The same for a chromatogram.
    std::size_t chromatogramIndex(const Position& index) const;

private:
    // A call in progress, from its start (refused once the file is closing) to its end.
    class Call {
    public:
        explicit Call(const FileHandle& file);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        const summary::MsFileReader& reader() const { return *reader_; }

    private:
        const FileHandle& file_;
        const summary::MsFileReader* reader_;
    };
    // The element's id from the list's index, for naming it in a failure; empty when it
    // cannot be had.
    static std::string idOr(const summary::MsFileReader& r, std::size_t index, bool spectrum);

    std::string name_;
    mutable std::mutex lifetime_;  // guards what follows
    mutable std::condition_variable idle_;
    mutable std::vector<std::thread::id> callers_;  // one entry per call in progress
    mutable std::size_t waitingClosers_ = 0;        // close() calls waiting for the calls to end
    bool closing_ = false;
    mutable std::unique_ptr<summary::MsFileReader> reader_;  // null once closed
};

using FilePtr = std::shared_ptr<FileHandle>;

}  // namespace python
}  // namespace kavro
