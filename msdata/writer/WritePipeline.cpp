/*
 * Lets a helper thread encode and write spectra while the caller keeps reading, through a FIFO of
 * jobs guarded by one mutex and one condition variable. push() appends a job, blocking while the
 * queue is full. The helper takes the front job, encodes it unless it is already taken, then
 * writes it and pops it, so spectra reach the writer in push order. When twelve or more jobs wait,
 * the caller also encodes the newest one itself; each job's state marks who owns its encoding. The
 * first failure from either thread is stored, stops the helper and is rethrown by every later
 * push() or finish().
 */
#include "msdata/writer/WritePipeline.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kavro {
namespace msdata {

namespace {

// Caps on what waits: about 16 MiB by the estimate of bytesOf() and 64 jobs.
constexpr std::size_t kMaxWaitingBytes = std::size_t(16) << 20;
constexpr std::size_t kMaxWaiting = 64;
// The caller encodes too once this many spectra wait for the helper.
constexpr std::size_t kBehind = 12;

enum JobState { Job_Free = 0, Job_Encoding = 1, Job_Encoded = 2 };

struct Job {
    SpectrumPtr spectrum;
    EncodedArrays arrays;
    std::size_t bytes = 0;
    int state = Job_Free;  // guarded by the pipeline's mutex
};

// An estimate, not an exact size: values are counted at their element size and each string at a
// flat 32 bytes.
std::size_t bytesOf(const Spectrum& s) {
    std::size_t n = sizeof(Spectrum);
    for (const BinaryDataArrayPtr& a : s.binaryDataArrayPtrs)
        if (a) n += a->data.size() * sizeof(double) + a->integers.size() * sizeof(std::int64_t) + a->strings.size() * 32;
    return n;
}

}  // namespace

struct WritePipeline::Impl {
    MzmlWriter& writer;
    util::PrefetchBudget::Slot slot;
    std::thread helper;
    std::mutex mutex;
    std::condition_variable changed;   // a job was added, encoded or written; a stop or failure
    std::deque<std::unique_ptr<Job>> jobs;
    std::size_t waitingBytes = 0;
    bool stopping = false;
    // Set before the thread starts, so the first push() already sees it while first() is running.
    bool firstRunning = false;  // the helper does its first work: the caller writes itself
    std::exception_ptr failure;
    EncodeScratch callerScratch;
    Encode encode;

    Impl(MzmlWriter& w, util::PrefetchBudget& budget, Encode e) : writer(w), slot(budget), encode(std::move(e)) {
        if (!encode)
            encode = [this](const Spectrum& s, EncodedArrays& out, EncodeScratch& scratch) {
                MzmlWriter::encode(s.binaryDataArrayPtrs, writer.options().encoding, out, scratch);
            };
    }

    void run(const std::function<void()>& first) {
        if (first) {
            try {
                first();
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                firstRunning = false;
                fail(std::current_exception());
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            firstRunning = false;
        }
        EncodeScratch scratch;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // The wait ends when there is work or a stop; queued jobs are still written after
            // stopping is set, until the queue is empty.
            changed.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty()) return;  // stopping with nothing left
            Job* job = jobs.front().get();
            // A job the caller has already claimed is not encoded again; the helper only waits for
            // the caller to finish it.
            if (job->state == Job_Free) {
                job->state = Job_Encoding;
                lock.unlock();
                try {
                    encode(*job->spectrum, job->arrays, scratch);
                } catch (...) {
                    lock.lock();
                    fail(std::current_exception());
                    return;
                }
                lock.lock();
                job->state = Job_Encoded;
            }
            // The helper keeps a raw pointer to the front job while unlocked; that is sound
            // because only the helper pops the front, and the destructor keeps any front job
            // already taken.
            changed.wait(lock, [job] { return job->state == Job_Encoded; });
            lock.unlock();
            try {
                writer.writeSpectrum(*job->spectrum, job->arrays);
            } catch (...) {
                lock.lock();
                fail(std::current_exception());
                return;
            }
            std::unique_ptr<Job> done;
            lock.lock();
            done = std::move(jobs.front());
            jobs.pop_front();
            waitingBytes -= done->bytes;
            changed.notify_all();
            lock.unlock();
            // Popping first and freeing later keeps the deallocation of a large spectrum from
            // holding up the caller.
            done.reset();  // the spectrum's memory goes back outside the lock
            lock.lock();
        }
    }

    // With the mutex held.
    void fail(std::exception_ptr e) {
        // Only the first failure is kept; later ones are dropped, since they often follow from it.
        if (!failure) failure = e;
        stopping = true;
        changed.notify_all();
    }

    void rethrowFailure() {
        if (failure) std::rethrow_exception(failure);
    }
};

WritePipeline::WritePipeline(MzmlWriter& writer, util::PrefetchBudget& budget, std::function<void()> first,
                             Encode encode)
    : impl_(new Impl(writer, budget, std::move(encode))) {
    // Without a slot from the budget, or when the thread cannot be created, everything runs in the
    // caller, including first().
    if (impl_->slot) {
        impl_->firstRunning = static_cast<bool>(first);
        try {
            impl_->helper = std::thread([this, first] { impl_->run(first); });
            return;
        } catch (const std::system_error&) {
            impl_->firstRunning = false;
            impl_->slot.release();  // no thread to be had: write in the caller
        }
    }
    if (first) first();
}

WritePipeline::~WritePipeline() {
    if (impl_->helper.joinable()) {
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            impl_->stopping = true;
            // Spectra still waiting are not written: the file is abandoned.
            while (impl_->jobs.size() > 1) impl_->jobs.pop_back();
            if (!impl_->jobs.empty() && impl_->jobs.front()->state == Job_Free) impl_->jobs.clear();
            impl_->changed.notify_all();
        }
        impl_->helper.join();
    }
}

bool WritePipeline::threaded() const { return impl_->helper.joinable(); }

void WritePipeline::push(SpectrumPtr spectrum) {
    Impl& p = *impl_;
    // The single-threaded path encodes and writes at once; a failure from first() in the
    // constructor has already been thrown there.
    if (!p.helper.joinable()) {
        p.rethrowFailure();
        EncodedArrays arrays;
        p.encode(*spectrum, arrays, p.callerScratch);
        p.writer.writeSpectrum(*spectrum, arrays);
        return;
    }
    {
        // While the helper does its first work, the caller writes: no spectrum waits then.
        std::unique_lock<std::mutex> lock(p.mutex);
        p.rethrowFailure();
        // The caller writes directly while the helper is busy with first(); order holds because
        // this write finishes before the caller's next push, and the queue stays empty until then.
        if (p.firstRunning) {
            lock.unlock();
            EncodedArrays arrays;
            p.encode(*spectrum, arrays, p.callerScratch);
            p.writer.writeSpectrum(*spectrum, arrays);
            return;
        }
    }
    auto job = std::make_unique<Job>();
    job->bytes = bytesOf(*spectrum);
    job->spectrum = std::move(spectrum);
    std::unique_lock<std::mutex> lock(p.mutex);
    // An empty queue admits any job, so a single spectrum bigger than 16 MiB still goes through,
    // alone. A failure also ends the wait so it can be rethrown.
    p.changed.wait(lock, [&p, &job] {
        return p.failure || p.jobs.empty() ||
               (p.jobs.size() < kMaxWaiting && p.waitingBytes + job->bytes <= kMaxWaitingBytes);
    });
    p.rethrowFailure();
    p.waitingBytes += job->bytes;
    p.jobs.push_back(std::move(job));
    p.changed.notify_all();
    // Behind: encode the newest waiting spectrum here, then go back to reading.
    if (p.jobs.size() >= kBehind) {
        Job* newest = p.jobs.back().get();
        // Only a job nobody has claimed is taken; the helper skips encoding jobs marked as taken
        // and waits for them to become Encoded.
        if (newest->state == Job_Free) {
            newest->state = Job_Encoding;
            lock.unlock();
            try {
                p.encode(*newest->spectrum, newest->arrays, p.callerScratch);
            } catch (...) {
                lock.lock();
                p.fail(std::current_exception());
                // Marking the job Encoded releases a helper that may be waiting on it, so it does
                // not wait forever.
                newest->state = Job_Encoded;
                p.changed.notify_all();
                throw;
            }
            lock.lock();
            newest->state = Job_Encoded;
            p.changed.notify_all();
        }
    }
}

void WritePipeline::finish() {
    Impl& p = *impl_;
    if (!p.helper.joinable()) {
        p.rethrowFailure();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        // Waits until the helper has popped every job or a failure has been stored, then stops and
        // joins it before releasing the slot.
        p.changed.wait(lock, [&p] { return p.failure || p.jobs.empty(); });
        p.stopping = true;
        p.changed.notify_all();
    }
    p.helper.join();
    p.slot.release();
    p.rethrowFailure();
}

}  // namespace msdata
}  // namespace kavro
