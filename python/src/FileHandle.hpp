// An open file as the Python objects share it: the reader, a lock that lets close() wait
// for the reads in progress, and a lock for the reader's one-caller-at-a-time calls.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "Errors.hpp"
#include "summary/MsFileReader.hpp"

namespace kavro {
namespace python {

class FileHandle {
public:
    FileHandle(std::string name, std::unique_ptr<summary::MsFileReader> reader)
        : name_(std::move(name)), reader_(std::move(reader)) {}

    // The file's name as it was opened, for messages.
    const std::string& name() const { return name_; }

    // What body(reader) gives, run without the GIL while the file stays open; ValueError
    // once it is closed. Spectra may be read this way from several threads at once.
    template <typename F>
    auto read(F&& body) const {
        pybind11::gil_scoped_release nogil;
        std::shared_lock<std::shared_mutex> open(lifetime_);
        return body(checked());
    }

    // The same, one caller at a time: chromatograms, the header and lookups.
    template <typename F>
    auto readAlone(F&& body) const {
        pybind11::gil_scoped_release nogil;
        std::shared_lock<std::shared_mutex> open(lifetime_);
        const summary::MsFileReader& reader = checked();
        std::lock_guard<std::mutex> alone(alone_);
        return body(reader);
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
    // readAlone(body) for chromatogram index, failures located as readSpectrum's.
    template <typename F>
    auto readChromatogram(std::size_t index, F&& body) const {
        return readAlone([&](const summary::MsFileReader& r) {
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

    // Closes the reader once the reads in progress are done; later calls do nothing.
    void close();
    bool closed() const;

    // The position a Python index names (negative from the end), checked without reading
    // past it; IndexError when there is no spectrum there.
    std::size_t spectrumIndex(long long index) const;
    // The same for a chromatogram.
    std::size_t chromatogramIndex(long long index) const;

private:
    // The element's id from the list's index, for naming it in a failure; empty when it
    // cannot be had.
    static std::string idOr(const summary::MsFileReader& r, std::size_t index, bool spectrum);
    const summary::MsFileReader& checked() const;

    std::string name_;
    mutable std::shared_mutex lifetime_;
    mutable std::mutex alone_;
    std::unique_ptr<summary::MsFileReader> reader_;
};

using FilePtr = std::shared_ptr<FileHandle>;

}  // namespace python
}  // namespace kavro
