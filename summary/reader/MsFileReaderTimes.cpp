// MsFileReader's time index and ion chromatograms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "summary/reader/MsFileReader.hpp"
#include "summary/values/Precursor.hpp"
#include "summary/values/StartTime.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace summary {

using namespace msdata;

namespace {

// NaN marks a time or precursor m/z that the spectrum does not give; same() treats two NaNs as
// equal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The key of the time index among the readers' data of a saved gzip index.
const char* const kTimesKey = "summary.times";

// What the index holds of one spectrum, its precursor reference as text.
TimeEntry entryOf(const Spectrum& s, std::string& precursorId) {
    // precursorId is an out parameter and is cleared first, so a caller can reuse one string
    // across spectra. Only the first precursor and its first selected ion are read.
    TimeEntry e;
    e.retentionTime = startTimeSeconds(s, TimeUnits::SecondsMinutesHours).value_or(kNaN);
    e.msLevel = s.cvParam(cv::MS_ms_level).valueAs<int>();
    e.precursorMz = kNaN;
    precursorId.clear();
    if (!s.precursors.empty()) {
        const msdata::Precursor& p = s.precursors.front();
        precursorId = p.spectrumID;
        if (!p.selectedIons.empty()) {
            const double mz = selectedIon(p).mz;
            // An m/z of zero is stored as NaN, the same as having no selected ion.
            if (mz != 0) e.precursorMz = mz;
        }
    }
    return e;
}

// Plain == is false for NaN against NaN, so without this a missing value would never match its
// saved copy.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// A total for progress only: the exact count once it is known, else the size the list declares,
// else 0. The declared size can be too high or too low.
std::size_t MsFileReader::countForProgress() const {
    if (const std::optional<std::size_t> known = knownSpectrumCount()) return *known;
    const SpectrumCursors::Lease list = cursors_->own();
    return list.get() ? list.get()->declaredSize().value_or(0) : 0;
}

// Without progress this is the plain count. With progress, probing hasSpectrum at the last index
// of each next block of 256 makes the list find spectra block by block, so progress advances in
// steps of 256 and can be cancelled between them.
std::size_t MsFileReader::spectrumCount(Progress* progress) const {
    if (!progress) return spectrumCount();
    // Spectra found a block at a time: each step scans on only to the block's last one.
    constexpr std::size_t kBlock = 256;
    std::size_t found = 0;
    bool scanned = false;
    while (!knownSpectrumCount()) {
        if (!scanned) progress->setTotal(countForProgress());
        progress->poll();
        scanned = true;
        // Example: with found at 512 this probes index 767; if that spectrum is absent the loop
        // ends and the final count supplies the rest.
        if (!hasSpectrum(found + kBlock - 1)) break;
        found += kBlock;
        progress->advance(kBlock);
        if (progress->total() != 0 && progress->done() > progress->total())
            progress->setTotal(progress->done());  // the file declared too few
    }
    const std::size_t n = spectrumCount();
    if (scanned) {
        // Adds the last partial block, e.g. n 700 after found 512 adds 188, and then sets the
        // total to what was done.
        progress->advance(n > found ? n - found : 0);
        progress->setTotal(progress->done());
        progress->finish();
    }
    return n;
}

// The reference points into an index held by times_, and after a rebuild by retiredTimes_, so it
// outlives the returned Times copy.
const TimeIndex& MsFileReader::timeIndex(Progress* progress) const { return *times(progress).index; }

// Loads or builds the time index once, with one builder thread at a time. Other threads wait on
// timesBuilt_ until times_ has an index or the builder gives up, and then one of them takes over
// the build.
MsFileReader::Times MsFileReader::times(Progress* progress) const {
    {
        std::unique_lock<std::mutex> lock(timesLock_);
        while (!times_.index && timesBuilder_) {
            // A progress listener of the builder calling back here would otherwise wait on its own
            // thread forever, so it throws instead.
            if (*timesBuilder_ == std::this_thread::get_id())
                throw CalledFromProgress(
                    "[MsFileReader::timeIndex()] The time index is being built by this thread: a call that needs "
                    "it cannot be made from the progress listener of that work.");
            // Another thread builds it: wait, polling this caller's progress so that a cancel ends the wait.
            timesBuilt_.wait_for(lock, std::chrono::milliseconds(50));
            if (progress && !times_.index && timesBuilder_) {
                lock.unlock();
                progress->poll();
                lock.lock();
            }
        }
        if (times_.index) return times_;
        // Claims the build, then the scope ends and releases the mutex before the slow work below.
        timesBuilder_ = std::this_thread::get_id();
    }
    Times made;
    try {
        // A saved index is tried first. made.saved records which of its entries have been checked
        // against the file, and it is dropped once all of them are, so later answers need no
        // checks.
        made.index = savedTimeIndex(made.saved);
        if (made.index) {
            if (made.saved && made.saved->all()) made.saved.reset();
        } else {
            made.saved.reset();
            // A fresh build needs no checking, so saved stays null; its encoding is kept as reader
            // data under kTimesKey.
            made.index = std::make_shared<const TimeIndex>(buildTimeIndex(progress));
            const SpectrumCursors::Lease list = cursors_->own();
            if (list.get()) list.get()->keepReaderData(kTimesKey, made.index->encode());
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(timesLock_);
            // On failure the claim is released and the waiters are woken, so one of them builds
            // instead of waiting on a build that will not finish.
            timesBuilder_.reset();  // the next caller builds it again
        }
        timesBuilt_.notify_all();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(timesLock_);
        // Published under the lock before the waiters are woken, so a woken waiter sees the index.
        times_ = made;
        timesBuilder_.reset();
    }
    timesBuilt_.notify_all();
    return made;
}

// Returns the index saved in the file's reader data, or null when there is none, when it does not
// decode for the current spectrum count, or when a sampled spectrum disagrees with it. The record
// of checked entries is handed to confirmed only on success.
std::shared_ptr<const TimeIndex> MsFileReader::savedTimeIndex(std::shared_ptr<SavedTimes>& confirmed) const {
    std::optional<std::string> data;
    {
        const SpectrumCursors::Lease list = cursors_->own();
        if (!list.get()) return nullptr;
        data = list.get()->findReaderData(kTimesKey);
    }
    if (!data) return nullptr;
    std::optional<TimeIndex> decoded = TimeIndex::decode(*data, spectrumCount());
    if (!decoded) return nullptr;
    // For n 1 all three samples are index 0; confirm skips entries already marked, so that
    // spectrum is read only once.
    const std::size_t n = decoded->size();
    Times sampled{std::make_shared<const TimeIndex>(std::move(*decoded)), std::make_shared<SavedTimes>(n)};
    // A hint: the first, middle and last spectra must say what it says of them.
    if (n > 0)
        for (std::size_t i : {std::size_t(0), n / 2, n - 1})
            if (!confirm(sampled, {{i, i}}, nullptr)) return nullptr;
    confirmed = sampled.saved;
    return sampled.index;
}

// Reads each spectrum in spans that is not yet confirmed, compares its entry with the saved one
// and marks it. Returns false at the first mismatch or null spectrum, keeping earlier marks;
// indexes past the index's size are skipped.
bool MsFileReader::confirm(const Times& times, const std::vector<SavedTimes::Span>& spans, Progress* progress) const {
    const TimeIndex& index = *times.index;
    // A few headers are no long work to tell of; they are still cancelled.
    constexpr std::uint64_t kLongWork = 256;
    std::uint64_t left = 0;
    for (const SavedTimes::Span& s : spans)
        for (std::size_t k = s.first; k <= s.last && k < index.size(); ++k) left += times.saved->confirmed(k) ? 0 : 1;
    // Up to 256 checks are not reported; progress is then used only for its cancel flag.
    Progress* const told = left > kLongWork ? progress : nullptr;
    if (told) told->setTotal(told->done() + left);
    std::string precursorId;
    for (const SavedTimes::Span& s : spans) {
        for (std::size_t k = s.first; k <= s.last && k < index.size(); ++k) {
            if (times.saved->confirmed(k)) continue;
            if (told) told->poll();
            else if (progress && progress->cancelled()) throw Cancelled();
            SpectrumPtr sp;
            {
                const SpectrumCursors::Lease list = cursors_->any(k);
                sp = list.get()->spectrum(k, false);
            }
            if (!sp) return false;
            const TimeEntry e = entryOf(*sp, precursorId);
            const TimeEntry& saved = index.entry(k);
            if (!same(e.retentionTime, saved.retentionTime) || e.msLevel != saved.msLevel ||
                !same(e.precursorMz, saved.precursorMz))
                return false;
            // The reference names the spectrum with that id (the file's own lookup), or none.
            if (precursorId.empty()) {
                if (saved.precursorRef != -1) return false;
            } else {
                // findById gives the first spectrum of a shared id, matching buildTimeIndex, which
                // keeps the first index of each id.
                const std::size_t named = findById(precursorId);
                // An id that the lookup does not find counts as -1, the same as no precursor.
                const std::int64_t ref = named < index.size() ? static_cast<std::int64_t>(named) : -1;
                if (saved.precursorRef != ref) return false;
            }
            // Marks stay in the shared SavedTimes, so a spectrum is checked at most once across
            // all queries.
            times.saved->mark(k);
            advance(told);
        }
    }
    return true;
}

// Replaces a saved index that proved wrong with a fresh build. rebuildLock_ lets one thread
// rebuild while others wait, and a thread that then finds times_ already replaced returns without
// building again.
void MsFileReader::giveUpSavedTimes(const Times& wrong, Progress* progress) const {
    {
        std::lock_guard<std::mutex> lock(timesLock_);
        // The rebuild's own progress listener asking again would rebuild without end.
        if (rebuilder_ == std::this_thread::get_id())
            throw CalledFromProgress(
                "[MsFileReader::timeIndex()] The time index is being rebuilt by this thread: a call that needs "
                "it cannot be made from the progress listener of that work.");
    }
    const std::lock_guard<std::mutex> rebuild(rebuildLock_);
    {
        std::lock_guard<std::mutex> lock(timesLock_);
        // Compared by pointer, so a thread that waited on rebuildLock_ notices the rebuild made
        // before it.
        if (times_.index != wrong.index) return;  // another thread replaced it
        rebuilder_ = std::this_thread::get_id();
    }
    std::shared_ptr<const TimeIndex> fresh;
    try {
        fresh = std::make_shared<const TimeIndex>(buildTimeIndex(progress));
    } catch (...) {
        std::lock_guard<std::mutex> lock(timesLock_);
        rebuilder_.reset();
        throw;
    }
    {
        const SpectrumCursors::Lease list = cursors_->own();
        // The saved data is replaced by the fresh encoding, so it no longer holds the index that
        // proved wrong.
        if (list.get()) list.get()->keepReaderData(kTimesKey, fresh->encode());
    }
    std::lock_guard<std::mutex> lock(timesLock_);
    rebuilder_.reset();
    // The old index is kept rather than freed, because references returned by timeIndex may still
    // point into it.
    retiredTimes_.push_back(std::move(times_.index));
    times_ = Times{std::move(fresh), nullptr};
}

// Answers a query from the index, then confirms only the spectra the answer rests on. If the saved
// index proves wrong it is rebuilt and the query runs again; a fresh, fully checked or empty index
// returns at once.
template <class Answer, class Spans>
auto MsFileReader::confirmed(Progress* progress, Answer answer, Spans spans) const
    -> decltype(answer(std::declval<const TimeIndex&>())) {
    for (;;) {
        const Times t = times(progress);
        auto result = answer(*t.index);
        if (!t.saved || t.saved->all() || t.index->size() == 0 || confirm(t, spans(*t.index, result), progress))
            return result;
        // The Times published by a rebuild has no saved record, so the next pass returns its
        // answer.
        giveUpSavedTimes(t, progress);
    }
}

std::optional<std::size_t> MsFileReader::spectrumAt(double seconds, int msLevel, Progress* progress) const {
    return confirmed(
        progress, [&](const TimeIndex& t) { return t.nearest(seconds, msLevel); },
        [&](const TimeIndex& t, const std::optional<std::size_t>& i) {
            // With no answer, every entry is checked, since any of them could have been the
            // nearest.
            return std::vector<SavedTimes::Span>{i ? SavedTimes::around(t, *i, msLevel)
                                                   : SavedTimes::Span{0, t.size() - 1}};
        });
}

std::vector<std::size_t> MsFileReader::spectraBetween(double from, double to, int msLevel, Progress* progress) const {
    return confirmed(
        progress, [&](const TimeIndex& t) { return t.between(from, to, msLevel); },
        [&](const TimeIndex& t, const std::vector<std::size_t>& found) {
            return SavedTimes::between(t, found, from, to, msLevel);
        });
}

std::optional<std::size_t> MsFileReader::precursorOf(std::size_t index, Progress* progress) const {
    return confirmed(
        progress, [&](const TimeIndex& t) { return t.precursorOf(index); },
        [&](const TimeIndex& t, const std::optional<std::size_t>& p) {
            return std::vector<SavedTimes::Span>{SavedTimes::precursor(t, index, p)};
        });
}

std::vector<std::size_t> MsFileReader::fragmentsOf(std::size_t index, Progress* progress) const {
    return confirmed(
        progress,
        [&](const TimeIndex& t) {
            // Checked against this index first, so an index beyond it throws std::out_of_range
            // before fragmentsOf is called.
            if (index >= t.size())
                throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) + " is out of range.");
            return t.fragmentsOf(index);
        },
        [&](const TimeIndex& t, const std::vector<std::size_t>& found) {
            return std::vector<SavedTimes::Span>{SavedTimes::fragments(t, index, found)};
        });
}

std::vector<SpectrumGroup> MsFileReader::groups(Progress* progress) const {
    return confirmed(
        progress, [](const TimeIndex& t) { return t.groups(); },
        [](const TimeIndex& t, const std::vector<SpectrumGroup>&) {
            // Groups rest on every entry, so all of them are confirmed.
            return std::vector<SavedTimes::Span>{{0, t.size() - 1}};
        });
}

// Reads each spectrum header in order without arrays, then resolves each precursor id to the first
// spectrum with that id. An id that names no spectrum leaves precursorRef as TimeEntry sets it.
TimeIndex MsFileReader::buildTimeIndex(Progress* progress) const {
    if (progress) progress->setTotal(countForProgress());
    std::vector<TimeEntry> entries;
    std::vector<std::string> precursorIds;
    std::unordered_map<std::string, std::size_t> byId;
    std::string precursorId;
    // In order, one header at a time: a gzip list finds its spectra as they are read.
    for (std::size_t i = 0; hasSpectrum(i); ++i) {
        poll(progress);
        SpectrumPtr sp;
        {
            const SpectrumCursors::Lease list = cursors_->any(i);
            sp = list.get()->spectrum(i, false);
        }
        if (!sp) throw std::runtime_error("[MsFileReader] Null spectrum at index " + std::to_string(i));
        entries.push_back(entryOf(*sp, precursorId));
        precursorIds.push_back(precursorId);
        // emplace keeps an existing key, so a repeated id keeps its first index.
        byId.emplace(sp->id, i);  // the first of a repeated id
        advance(progress);
        if (progress && progress->total() != 0 && progress->done() > progress->total())
            progress->setTotal(progress->done());  // the file declared too few
    }
    // A second pass, since a precursor may be named before the list has reached its spectrum.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (precursorIds[i].empty()) continue;
        const auto found = byId.find(precursorIds[i]);
        if (found != byId.end()) entries[i].precursorRef = static_cast<std::int64_t>(found->second);
    }
    if (progress) {
        progress->setTotal(progress->done());  // the spectra found, whatever the file declared
        progress->finish();
    }
    return TimeIndex(std::move(entries));
}

// Sums each target's intensity in every spectrum of the time range and level, taking the spectra
// and times from the confirmed index. intensities are indexed [target][spectrum] and stay 0 where
// a spectrum has no m/z array.
XicResult MsFileReader::xic(const std::vector<double>& targets, Tolerance tolerance, double from, double to,
                            XicMode mode, int msLevel, Progress* progress) const {
    const XicExtractor extractor(targets, tolerance, mode);
    // The spectra and their times, as a confirmed answer gives them.
    XicResult r = confirmed(
        progress,
        [&](const TimeIndex& t) {
            XicResult chosen;
            chosen.spectra = t.between(from, to, msLevel);
            for (std::size_t k : chosen.spectra) chosen.times.push_back(t.entry(k).retentionTime);
            return chosen;
        },
        [&](const TimeIndex& t, const XicResult& chosen) {
            return SavedTimes::between(t, chosen.spectra, from, to, msLevel);
        });
    const std::size_t m = r.spectra.size();
    r.intensities.assign(targets.size(), std::vector<double>(m, 0.0));
    if (m == 0) return r;
    if (progress) progress->setTotal(progress->done() + m);

    // Contiguous chunks, taken in order by the caller and the helpers the budget of helper
    // threads gives: each reads on through its own cursor, and a gzip cursor inflates
    // only its chunks. The caller tells and polls the progress.
    const std::size_t chunks = std::min<std::size_t>(m, std::size_t(util::PrefetchBudget::kMostSharing) * 8);
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;  // guards the failures
    std::exception_ptr failure, pollFailure;
    const auto pollOnce = [&] {
        if (pollFailure) return;
        try {
            poll(progress);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            pollFailure = std::current_exception();
            stop = true;
        }
    };
    const auto work = [&](bool caller) {
        std::vector<double> values(targets.size());
        std::vector<std::size_t> scratch;
        try {
            // nextChunk++ hands each chunk to exactly one worker; a stop set by any worker ends
            // the others after their current spectrum.
            for (std::size_t c; !stop.load(std::memory_order_relaxed) && (c = nextChunk++) < chunks;) {
                // Example: m 10 and chunks 4 give the spans 0-2, 2-5, 5-7 and 7-10.
                const std::size_t begin = m * c / chunks, end = m * (c + 1) / chunks;
                for (std::size_t k = begin; k < end; ++k) {
                    if (stop.load(std::memory_order_relaxed) || (progress && progress->cancelled())) {
                        stop = true;
                        break;
                    }
                    const PeakView peaks = peakView(r.spectra[k]);
                    if (peaks.mz) {
                        extractor.extract(*peaks.mz, *peaks.intensity, values.data(), 1, scratch);
                        // Each spectrum's column is written by only one worker, so these writes
                        // need no lock.
                        for (std::size_t t = 0; t < values.size(); ++t) r.intensities[t][k] = values[t];
                    }
                    advance(progress);
                    // Only the calling thread polls, so the listener always runs on the caller's
                    // thread.
                    if (caller) pollOnce();
                }
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            // The first failure is kept and thrown before any poll failure.
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };
    util::PrefetchBudget::process().share(work, pollOnce);
    if (failure) std::rethrow_exception(failure);
    if (pollFailure) std::rethrow_exception(pollFailure);
    if (progress) progress->finish();
    return r;
}

}  // namespace summary
}  // namespace kavro
