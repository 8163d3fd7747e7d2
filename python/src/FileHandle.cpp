#include "FileHandle.hpp"

namespace kavro {
namespace python {

namespace py = pybind11;

namespace {

[[noreturn]] void outOfRange(const char* what, long long index, std::size_t count) {
    throw py::index_error(std::string(what) + " index " + std::to_string(index) + " is out of range; the file has " +
                          std::to_string(count));
}

}  // namespace

void FileHandle::close() {
    std::unique_ptr<summary::MsFileReader> gone;
    {
        py::gil_scoped_release nogil;
        std::unique_lock<std::shared_mutex> alone(lifetime_);
        gone = std::move(reader_);
        gone.reset();  // joins the reader's helpers without the GIL
    }
}

std::string FileHandle::idOr(const summary::MsFileReader& r, std::size_t index, bool spectrum) {
    try {
        return spectrum ? r.spectrumId(index) : r.chromatogramId(index);
    } catch (...) {
        return std::string();  // the failure is named by position alone
    }
}

bool FileHandle::closed() const {
    py::gil_scoped_release nogil;
    std::shared_lock<std::shared_mutex> open(lifetime_);
    return !reader_;
}

const summary::MsFileReader& FileHandle::checked() const {
    if (!reader_)
        throw py::value_error("I/O operation on closed file");
    return *reader_;
}

std::size_t FileHandle::spectrumIndex(long long index) const {
    return read([&](const summary::MsFileReader& r) {
        try {
            long long i = index;
            if (i < 0)
                i += static_cast<long long>(r.spectrumCount());
            if (i < 0 || !r.hasSpectrum(static_cast<std::size_t>(i)))
                outOfRange("spectrum", index, r.spectrumCount());
            return static_cast<std::size_t>(i);
        } catch (const pybind11::builtin_exception&) {
            throw;
        } catch (...) {
            // Finding the spectrum met damage: named at the position asked, as a read there.
            std::exception_ptr failure = std::current_exception();
            if (index < 0) throw Failure::of(failure, name_);
            throw Failure::located(failure, name_, "spectrum", static_cast<std::size_t>(index), std::string());
        }
    });
}

std::size_t FileHandle::chromatogramIndex(long long index) const {
    return readAlone([&](const summary::MsFileReader& r) {
        const std::size_t n = r.chromatogramCount();
        const long long i = index < 0 ? index + static_cast<long long>(n) : index;
        if (i < 0 || static_cast<std::size_t>(i) >= n)
            outOfRange("chromatogram", index, n);
        return static_cast<std::size_t>(i);
    });
}

}  // namespace python
}  // namespace kavro
