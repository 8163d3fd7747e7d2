// A spectrum list that, while its spectra are read in order, reads the next ones on a
// second thread through a cursor of the list (SpectrumList::cursor()), so that two cores
// parse and decode at once: the caller, waiting for a spectrum the helper is reading,
// reads the next run meanwhile. Every read gives what the list gives, the spectrum or
// the failure, at the read that asks for it.
//
// Spectra are taken in runs of consecutive ones, about kRunBytes of the file each (one
// at least, kMaxRun at most), so that small spectra do not cost a hand-over each; runs
// are taken while they start less than kAheadBytes past the caller's next spectrum (or
// fewer than two spectra past it). The helper starts after kInOrder reads in a row of
// the next spectrum with the same getBinaryData; any other read drops what was read
// ahead and is served by the list, and the helper waits until reads are in order again.
// It never starts for a list without cursors, or one not worth reading ahead
// (SpectrumList::worthReadingAhead(): gzip data, which each stream would inflate whole,
// and formats whose spectra are mostly small allocations or reads of other spectra),
// and takes a run only while a core is left that no reader holds (ReadingThreads): files
// read side by side on every core read alone. Like the list, this one is read by one
// thread at a time; its cursors are the list's own.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace summary {

class ReadAheadList : public msdata::SpectrumList {
public:
    static constexpr std::size_t kInOrder = 4;                 // reads in order before the helper starts
    static constexpr std::int64_t kRunBytes = 65536;           // of the file, per run taken
    static constexpr std::size_t kMaxRun = 64;                 // spectra per run at most
    static constexpr std::int64_t kAheadBytes = 1048576;       // how far past the caller runs start

    // list: not null.
    explicit ReadAheadList(msdata::SpectrumListPtr list);
    // Stops the helper.
    ~ReadAheadList() override;
    ReadAheadList(const ReadAheadList&) = delete;
    ReadAheadList& operator=(const ReadAheadList&) = delete;

    std::size_t size() const override { return list_->size(); }
    bool empty() const override { return list_->empty(); }
    const msdata::SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return list_->spectrumIdentity(index);
    }
    bool has(std::size_t index) const override { return list_->has(index); }
    std::optional<std::size_t> knownSize() const override { return list_->knownSize(); }
    std::size_t find(const std::string& id) const override { return list_->find(id); }
    msdata::IndexList findNameValue(const std::string& name, const std::string& value) const override {
        return list_->findNameValue(name, value);
    }
    msdata::IndexList findSpotID(const std::string& spotID) const override { return list_->findSpotID(spotID); }
    std::string indexedValue(std::size_t index, cv::CVID cvid) const override {
        return list_->indexedValue(index, cvid);
    }
    msdata::DataProcessingPtr dataProcessingPtr() const override { return list_->dataProcessingPtr(); }
    bool mayNameSourceFiles() const override { return list_->mayNameSourceFiles(); }
    bool writesComputedPeakSums() const override { return list_->writesComputedPeakSums(); }
    bool worthReadingAhead() const override { return list_->worthReadingAhead(); }
    msdata::SpectrumListPtr cursor() const override { return list_->cursor(); }

    msdata::SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

    // Whether the helper may read (at first it may). A caller that lets other threads read
    // cursors beside this list turns it off meanwhile, so that the helper does not take
    // their core; what it has read ahead is dropped. Safe to call from any thread.
    void allow(bool allowed);
    // Whether the helper has started.
    bool readingAhead() const;

private:
    // A spectrum read ahead, or being read.
    struct Ahead {
        bool done = false;
        msdata::SpectrumPtr spectrum;
        std::exception_ptr failure;
    };

    // Reads index through `list`, keeping a failure instead of raising it.
    static void readInto(const msdata::SpectrumList& list, std::size_t index, bool getBinaryData, Ahead& into);
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Starts the helper when it may; under mutex_.
    void maybeStart() const;
    // Whether the helper has something to do; under mutex_.
    bool helperMayTake() const;
    // Wakes the helper when it waits and has something to do; under mutex_.
    void wakeHelper() const;
    // Whether a run may start at claimed_; under mutex_.
    bool mayTake() const;
    // Takes the run at claimed_, with a slot for each of its spectra; under mutex_.
    // Returns its end.
    std::size_t take() const;
    // Reads [from, to) through `list` into their slots, each handed over when read, unless
    // what was read ahead is dropped meanwhile; with mutex_ held by lock, released while
    // reading.
    void readRun(const msdata::SpectrumList& list, std::size_t from, std::size_t to, bool getBinaryData,
                 std::unique_lock<std::mutex>& lock) const;
    void run() const;
    // The helper's loop, with mutex_ held by lock.
    void help(std::unique_lock<std::mutex>& lock) const;
    void stop();

    const msdata::SpectrumListPtr list_;
    mutable std::mutex mutex_;  // guards what follows
    mutable std::condition_variable helperCv_;  // the helper waits here for room, or to stop
    mutable std::condition_variable callerCv_;  // the caller waits here for waitFor_
    mutable bool helperWaits_ = false;
    mutable std::size_t waitFor_ = kNone;       // the spectrum the caller waits for
    mutable std::size_t size_ = 0;       // the list's, taken before the helper starts
    mutable std::vector<std::int64_t> positions_;  // the spectra's in the file, taken then (-1: unknown)
    mutable std::size_t next_ = 0;       // the position an in-order read asks for next
    mutable bool binary_ = false;        // ... and its getBinaryData
    mutable std::size_t inOrder_ = 0;    // reads in order so far
    mutable std::size_t claimed_ = 0;    // positions below this one (from next_ on) are read or being read
    mutable std::size_t generation_ = 0; // counts the times what was read ahead was dropped
    mutable std::map<std::size_t, Ahead> ahead_;  // from next_ on
    mutable bool never_ = false;         // the helper cannot start
    bool allowed_ = true;                // see allow()
    mutable bool stopping_ = false;
    mutable msdata::SpectrumListPtr helperList_;
    mutable std::thread helper_;
};

}  // namespace summary
}  // namespace kavro
