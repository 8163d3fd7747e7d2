/*
 * Keeps the lifetime of an open file that several Python objects and threads share. Every read
 * runs inside a Call, which, under lifetime_, adds the calling thread to callers_ and removes it
 * at the end, then wakes idle_. close() sets closing_ so new calls are refused, waits in 50 ms
 * steps for callers_ to empty while looking for Ctrl-C, and drops the reader outside the lock.
 * When Ctrl-C ends the wait early, waitingClosers_ falls back to zero and the last Call to end
 * drops the reader instead. Index resolution turns Python positions, negative ones from the end,
 * into list positions or IndexError.
 */
#include "FileHandle.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace kavro {
namespace python {

namespace py = pybind11;

namespace {

// How often a wait looks for Ctrl-C.
constexpr std::chrono::milliseconds kSignalPoll{50};

// The message names what was asked (index.text()) and the count, so an IndexError reports both.
[[noreturn]] void outOfRange(const char* what, const Position& index, std::size_t count) {
    throw py::index_error(std::string(what) + " index " + index.text() + " is out of range; the file has " +
                          std::to_string(count));
}

// Raises the pending KeyboardInterrupt (or another signal handler's exception); called
// without the GIL.
void checkSignals() {
    // PyErr_CheckSignals needs the GIL; error_already_set carries the KeyboardInterrupt back to
    // close().
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

[[noreturn]] void raiseClosed() { throw py::value_error("I/O operation on closed file"); }

}  // namespace

FileHandle::Call::Call(const FileHandle& file) : file_(file) {
    std::lock_guard<std::mutex> lock(file_.lifetime_);
    // The test is made under lifetime_, so no call can start once close() has set closing_.
    if (file_.closing_ || !file_.reader_)
        raiseClosed();
    // The thread is recorded so close() can tell it is being called from inside a call on the same
    // thread; nested calls on one thread add one entry each.
    file_.callers_.push_back(std::this_thread::get_id());
    reader_ = file_.reader_.get();
}

FileHandle::Call::~Call() {
    std::unique_ptr<summary::MsFileReader> gone;
    {
        std::lock_guard<std::mutex> lock(file_.lifetime_);
        auto& callers = file_.callers_;
        // Only the first matching entry is erased, so each nested call on a thread removes just
        // its own.
        callers.erase(std::find(callers.begin(), callers.end(), std::this_thread::get_id()));
        // The last call out closes the file when close() stopped waiting for it (Ctrl-C).
        if (callers.empty() && file_.closing_ && file_.waitingClosers_ == 0)
            gone = std::move(file_.reader_);
    }
    // All waiting closers wake, after lifetime_ is released.
    file_.idle_.notify_all();
    gone.reset();  // joins the reader's helpers, without the GIL
}

void FileHandle::close() {
    // The GIL is released for the whole close, so calls in progress that need it (for a progress
    // callback) can finish.
    py::gil_scoped_release nogil;
    std::unique_ptr<summary::MsFileReader> gone;
    std::exception_ptr interrupted;
    {
        std::unique_lock<std::mutex> lock(lifetime_);
        // A file already closed returns at once; while another close() is still waiting reader_ is
        // set, so this one waits too.
        if (!reader_)
            return;
        // Waiting here would never end, since the call in this thread cannot return while close()
        // waits for it.
        if (std::find(callers_.begin(), callers_.end(), std::this_thread::get_id()) != callers_.end())
            throw std::runtime_error("close() was called from inside a call on the same file (from a progress "
                                     "callback): the file stays open; close it once that call has returned");
        closing_ = true;
        // While waitingClosers_ is above zero, an ending Call leaves the reader for a closer to
        // drop.
        ++waitingClosers_;
        while (!callers_.empty()) {
            // The wait is timed, so signals are looked at every 50 ms even when no call ends.
            idle_.wait_for(lock, kSignalPoll);
            if (callers_.empty())
                break;
            // lifetime_ is released before taking the GIL: a thread holding the GIL while it waits
            // for lifetime_ (in closed(), say) would otherwise block both threads.
            lock.unlock();
            try {
                checkSignals();
            } catch (...) {
                interrupted = std::current_exception();
            }
            lock.lock();
            if (interrupted)
                break;
        }
        // If calls remain after Ctrl-C, reader_ stays and closing_ stays true: new calls are still
        // refused, and the last Call drops the reader.
        --waitingClosers_;
        // Calls still in progress after Ctrl-C: the last of them closes the file.
        if (callers_.empty())
            gone = std::move(reader_);
    }
    gone.reset();  // joins the reader's helpers without the GIL
    // The KeyboardInterrupt is raised only after the reader has been dropped, or left for the last
    // call.
    if (interrupted)
        std::rethrow_exception(interrupted);
}

// Everything is caught, because this runs while another failure is being reported.
std::string FileHandle::idOr(const summary::MsFileReader& r, std::size_t index, bool spectrum) {
    try {
        return spectrum ? r.spectrumId(index) : r.chromatogramId(index);
    } catch (...) {
        return std::string();  // the failure is named by position alone
    }
}

bool FileHandle::closed() const {
    std::lock_guard<std::mutex> lock(lifetime_);
    // True from the start of close(), not only once the reader is gone.
    return closing_ || !reader_;
}

void FileHandle::checkOpen() const {
    if (closed())
        raiseClosed();
}

std::size_t FileHandle::spectrumIndex(const Position& index) const {
    return read([&](const summary::MsFileReader& r) {
        try {
            // A negative value adds the count (for gzip this may read on), e.g. -1 with 5 spectra
            // gives 4; a non-negative one is checked with hasSpectrum alone, so 5 is refused
            // without counting every spectrum.
            long long i = index.value;
            if (i < 0)
                i += static_cast<long long>(r.spectrumCount());
            // A Position with a non-empty beyond is always refused.
            if (i < 0 || !index.beyond.empty() || !r.hasSpectrum(static_cast<std::size_t>(i)))
                outOfRange("spectrum", index, r.spectrumCount());
            return static_cast<std::size_t>(i);
        } catch (const pybind11::builtin_exception&) {
            throw;
        } catch (...) {
            // Finding the spectrum met damage: named at the position asked, as a read there.
            std::exception_ptr failure = std::current_exception();
            // For a negative index the position reached is not known, so the failure names only
            // the file.
            if (index.value < 0) throw Failure::of(failure, name_);
            throw Failure::located(failure, name_, "spectrum", static_cast<std::size_t>(index.value), std::string());
        }
    });
}

std::size_t FileHandle::chromatogramIndex(const Position& index) const {
    return read([&](const summary::MsFileReader& r) {
        const std::size_t n = r.chromatogramCount();
        // The count is read first; e.g. -2 with 3 chromatograms gives 1, and 3 is out of range.
        const long long i = index.value < 0 ? index.value + static_cast<long long>(n) : index.value;
        if (i < 0 || !index.beyond.empty() || static_cast<std::size_t>(i) >= n)
            outOfRange("chromatogram", index, n);
        return static_cast<std::size_t>(i);
    });
}

}  // namespace python
}  // namespace kavro
