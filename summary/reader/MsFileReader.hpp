// A data file read as plain values: one summary per spectrum with its peaks on request,
// chromatograms with their arrays, and what the header says about the run and the
// instrument. Missing values are NaN, 0 or empty text, never an exception.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "msdata/model/MSData.hpp"
#include "summary/values/DataArrays.hpp"
#include "summary/values/InstrumentRecord.hpp"
#include "summary/values/IonMobility.hpp"
#include "summary/Progress.hpp"
#include "summary/time/SavedTimes.hpp"
#include "summary/reader/SpectrumCursors.hpp"
#include "summary/time/TimeIndex.hpp"
#include "summary/time/Xic.hpp"
#include "summary/values/Imaging.hpp"
#include "summary/values/Terms.hpp"
#include "util/gzip/gzip_index_options.hpp"

namespace kavro {
namespace summary {

// One selected ion of a precursor.
struct PrecursorIon {
    double mz = 0;                   // the selected ion m/z term, else its plain m/z term; NaN when unknown
    int charge = 0;                  // 0 when unknown or stated as 0
    bool chargeGiven = false;        // the ion states a charge state (0 included)
    double intensity = 0;            // NaN when unknown
    std::vector<TermSummary> terms;  // every parameter the ion states ("selected ion")
};

// One precursor of a spectrum, with all its selected ions.
struct PrecursorSummary {
    std::string spectrumId;            // native id of the precursor spectrum; empty when none
    double isolationTarget = 0;        // isolation window target m/z; NaN when unknown
    double isolationLowerOffset = 0;   // NaN when unknown
    double isolationUpperOffset = 0;   // NaN when unknown
    std::string activation;            // dissociation method term names, joined by ", "
    double collisionEnergy = 0;        // NaN when unknown
    std::vector<PrecursorIon> selectedIons;
    std::vector<TermSummary> terms;    // the precursor's, its isolation window's and its
                                       // activation's parameters (summary::precursorTerms)
};

// Everything about one spectrum except its peaks.
struct SpectrumSummary {
    std::size_t index = 0;             // position in the spectrum list
    std::string id;                    // native id
    int scanNumber = 0;                // the native id's; the first SCANS number where the
                                       // id numbers no scan (MGF); else index + 1
    int msLevel = 0;                   // 0 when the file does not say
    double retentionTime = 0;          // scan start time in seconds; NaN when unknown
    int polarity = 0;                  // +1 positive, -1 negative, 0 not said
    int centroid = -1;                 // 1 centroid, 0 profile, -1 not said
    std::size_t peakCount = 0;         // the spectrum's declared array length
    double totalIonCurrent = 0;        // from the file, else the sum of the intensities
    bool totalIonCurrentFromFile = false;  // (NaN when computed from peaks that do not decode)
    double basePeakMz = 0;             // from the file, else the most intense peak's m/z
    double basePeakIntensity = 0;      // (NaN both when computed from no or undecodable peaks)
    bool basePeakFromFile = false;
    double precursorMz = 0;            // first selected ion; NaN when none
    int precursorCharge = 0;           // 0 when unknown or stated as 0
    bool precursorChargeGiven = false; // the file states the charge (0 included)
    double precursorIntensity = 0;     // NaN when unknown
    std::string precursorId;           // native id of the precursor spectrum; empty when none
    double isolationTarget = 0;        // isolation window target m/z; NaN when unknown
    double isolationLowerOffset = 0;   // m/z below the target; NaN when unknown
    double isolationUpperOffset = 0;   // m/z above the target; NaN when unknown
    std::string activation;            // dissociation method term names, joined by ", "
    double collisionEnergy = 0;        // NaN when unknown
    std::string title;                 // spectrum title (MGF TITLE); empty when none
    std::int64_t filePosition = -1;    // byte offset of the spectrum in its file; -1 unknown
    double ionMobility = 0;            // in the kind's unit; NaN when the spectrum has none
    IonMobilityKind ionMobilityKind = IonMobilityKind::None;
    std::vector<PrecursorSummary> precursors;  // every precursor in file order (the values
                                               // above are the first's and its first ion's)
};

// One chromatogram with its arrays.
struct ChromatogramData {
    std::size_t index = 0;
    std::string id;
    std::vector<double> time;       // seconds
    std::vector<double> intensity;  // same length as time
    double precursorMz = 0;         // isolation target of the precursor; NaN when none
    double productMz = 0;           // isolation target of the product; NaN when none
};

// The form the library read a file in, which the header's own file format (that of the
// file the data came from) need not be.
struct ReadFormat {
    std::string name;             // "mzML", "mzXML", "MGF", "BTDX"; empty for a document not read from a file
    std::string version;          // schema version read ("1.1.0", "3.2"); empty when the format has none
    std::optional<bool> indexed;  // the file carries an index of its spectra (indexedmzML, an mzXML
                                  // <indexOffset>); none where the end of a gzip mzXML file is not read
    std::string compression;      // "none", "gzip" or "self-indexed gzip" (read through its member table)
};

// What the header says about the run; empty text where it says nothing.
struct RunSummary {
    std::string runId;
    std::string startTimeStamp;
    std::string fileFormat;                // the source file's stated format term name, e.g. "mzML format"
    std::string nativeIdFormat;            // term name
    std::vector<std::string> sourceFiles;  // file names
    std::vector<std::string> fileContent;  // term names, e.g. "MSn spectrum"
    std::vector<std::string> software;     // "name version"
    ReadFormat readFormat;                 // what the library read
};

// The peaks of one spectrum as they lie in the document model, without a copy: the
// arrays stay valid while the view lives.
struct PeakView {
    std::shared_ptr<const msdata::Spectrum> spectrum;  // holds the arrays
    const std::vector<double>* mz = nullptr;           // null (both) when the spectrum has no arrays
    const std::vector<double>* intensity = nullptr;
    std::vector<double> ionMobility;  // the first ion mobility array in its kind's unit
    IonMobilityKind ionMobilityKind = IonMobilityKind::None;
};

// The peaks of one spectrum in vectors of their own, so that holding them holds nothing
// else of the spectrum.
struct PeakArrays {
    std::vector<double> mz;           // empty (both) when the spectrum has no arrays
    std::vector<double> intensity;
    std::vector<double> ionMobility;  // as PeakView's
    IonMobilityKind ionMobilityKind = IonMobilityKind::None;
};

// Every function may be called from several threads at once, and this class alone decides
// what runs side by side (the bindings add no lock of their own): spectra are read through
// cursors of the list, one per thread that reads at the same time (SpectrumCursors);
// whatever reads the document's own stream (chromatograms, lookups, ids) waits for that
// list, one thread at a time; the header, read at open, is read by any thread at once.
class MsFileReader {
public:
    // Opens the file with the default reader list. Throws what MSDataFile throws.
    explicit MsFileReader(const std::string& filename);
    // The same, with a gzip file read as `options` say (a saved-index directory, say).
    MsFileReader(const std::string& filename, const util::gzip_index_options& options);
    // Serves a document already in memory.
    explicit MsFileReader(std::shared_ptr<msdata::MSData> document);

    // The number of spectra, as the list first gave it. A gzip file's list finds its
    // spectra as they are read: the first call reads on to the end of the list.
    std::size_t spectrumCount() const;
    // The number of spectra when it is known without reading on (see spectrumCount());
    // none while a gzip file's spectra have not all been found.
    std::optional<std::size_t> knownSpectrumCount() const;
    // Whether there is a spectrum at index, found without reading past it.
    bool hasSpectrum(std::size_t index) const;
    // Throws std::out_of_range for an index beyond the list.
    SpectrumSummary spectrum(std::size_t index) const;
    // The summary and the peaks from one read of the spectrum with its arrays.
    SpectrumSummary spectrum(std::size_t index, PeakView& peaks) const;
    // The same with the peaks in vectors of their own, taken over from the spectrum read
    // (not copied) where nothing else holds its arrays.
    SpectrumSummary spectrum(std::size_t index, PeakArrays& peaks) const;
    // The spectrum's peaks without copying them (as peaks() checks them).
    PeakView peakView(std::size_t index) const;
    // The spectrum's peaks in vectors of their own, as spectrum(index, PeakArrays&) gives them.
    PeakArrays peakArrays(std::size_t index) const;
    // Replaces mz and intensity by the spectrum's arrays (both empty without arrays).
    void peaks(std::size_t index, std::vector<double>& mz, std::vector<double>& intensity) const;
    // The same, with the first ion mobility array (in its kind's unit) in ionMobility and
    // its kind; None (and ionMobility empty) when the spectrum has none.
    void peaks(std::size_t index, std::vector<double>& mz, std::vector<double>& intensity,
               std::vector<double>& ionMobility, IonMobilityKind& kind) const;
    // Every data array of the spectrum in file order, m/z and intensity included.
    std::vector<DataArraySummary> dataArrays(std::size_t index) const;
    // Position of the first spectrum with this scan number; spectrumCount() when none.
    std::size_t findByScanNumber(int scanNumber) const;
    // Positions of every spectrum with this scan number, ascending (MsFileReaderLookups.cpp).
    std::vector<std::size_t> findAllByScanNumber(int scanNumber) const;
    // Position of the first spectrum with this native id, through the list's index;
    // spectrumCount() when none. The first call also notes which ids several spectra share,
    // in one pass over the list's index (MsFileReaderLookups.cpp).
    std::size_t findById(const std::string& id) const;
    // Positions of every spectrum with this native id, ascending; empty when none.
    std::vector<std::size_t> findAllById(const std::string& id) const;
    // Position of the chromatogram with this id; chromatogramCount() when none.
    std::size_t findChromatogramById(const std::string& id) const;

    // The spectrum as the document model holds it (every term, scan, precursor and
    // product; its arrays when asked), for writing it elsewhere; std::out_of_range beyond
    // the list. Defined in MsFileReaderModel.cpp.
    msdata::SpectrumPtr modelSpectrum(std::size_t index, bool withArrays) const;
    // The same for a chromatogram, with its arrays.
    msdata::ChromatogramPtr modelChromatogram(std::size_t index) const;
    // The document's header, as read at open (its lists are read through this reader).
    const msdata::MSData& document() const { return *msd_; }

    // Every parameter the element states, with where it stood (summary/values/Terms.hpp);
    // std::out_of_range beyond the list.
    std::vector<TermSummary> spectrumTerms(std::size_t index) const;
    std::vector<TermSummary> chromatogramTerms(std::size_t index) const;
    std::vector<TermSummary> runTerms() const;

    std::size_t chromatogramCount() const;
    ChromatogramData chromatogram(std::size_t index) const;

    RunSummary run() const;
    // The first instrument configuration; empty text where the file says nothing.
    InstrumentSummary instrument() const;

    // Native id of a spectrum or chromatogram as the list's index holds it, without
    // reading the element (for naming it in a failure); std::out_of_range beyond the list.
    std::string spectrumId(std::size_t index) const;
    std::string chromatogramId(std::size_t index) const;

    // Retention times, MS levels and precursor links of every spectrum (TimeIndex.hpp),
    // read from the headers (never the arrays) by the first call, once even when callers
    // race; kept with the saved gzip index when there is one, and taken from it by later
    // opens (checked against three spectra). Taken so, its entries are what the saved
    // index says: the answers below confirm what they give against the file, and this
    // index is replaced by one read from the file once an answer finds it wrong (the one
    // returned here stays valid). progress, when given, is told and polled meanwhile; a
    // cancelled build raises Cancelled and runs again at the next call. A caller waiting
    // while another thread builds it polls its own progress meanwhile, so that a cancel
    // ends the wait. A call from the thread that builds it (from its progress listener)
    // raises CalledFromProgress at once. Defined in MsFileReaderTimes.cpp.
    const TimeIndex& timeIndex(Progress* progress = nullptr) const;
    // The answers of the time index (TimeIndex.hpp: nearest, between, precursorOf,
    // fragmentsOf, groups), built as timeIndex() is. An index taken from a saved gzip index
    // answers only once the headers of the spectra an answer rests on agree with it
    // (SavedTimes.hpp; progress is told when they are many, and may cancel); on a
    // disagreement it is given up for one read from the file (and saved again), which
    // answers. std::out_of_range for an index beyond the spectra.
    std::optional<std::size_t> spectrumAt(double seconds, int msLevel = 0, Progress* progress = nullptr) const;
    std::vector<std::size_t> spectraBetween(double from, double to, int msLevel = 0, Progress* progress = nullptr) const;
    std::optional<std::size_t> precursorOf(std::size_t index, Progress* progress = nullptr) const;
    std::vector<std::size_t> fragmentsOf(std::size_t index, Progress* progress = nullptr) const;
    std::vector<SpectrumGroup> groups(Progress* progress = nullptr) const;
    // spectrumCount(), with a gzip file's scan to the end of its list told to progress
    // (spectra found, of the count the list declares; told once more at the end) and
    // polled a block of spectra at a time: a cancel raises Cancelled, and the next call
    // goes on from where the scan stopped. Null: as spectrumCount(). Defined in
    // MsFileReaderTimes.cpp.
    std::size_t spectrumCount(Progress* progress) const;
    // The ion chromatograms (Xic.hpp) of targets in the spectra of MS level msLevel whose
    // times lie in [from, to], in one pass that reads only those spectra, on every core.
    // progress as for timeIndex(), which this builds first when needed; the spectra are
    // chosen by a confirmed answer, as spectraBetween() gives it.
    XicResult xic(const std::vector<double>& targets, Tolerance tolerance, double from, double to, XicMode mode,
                  int msLevel = 1, Progress* progress = nullptr) const;

    // The pixel of the spectrum (an imaging run's); none when its scan states none.
    // std::out_of_range beyond the list. Defined in MsFileReaderImage.cpp.
    std::optional<Pixel> pixel(std::size_t index) const;
    // The image the document's scan settings describe.
    ImageGeometry imageGeometry() const;
    // One ion image per target (Xic.hpp's windows and modes) in one pass over the
    // spectra: each spectrum with a pixel gives its value to that pixel (a later spectrum
    // of the same x and y replaces it; z is not told apart). The size is the scan
    // settings' pixel counts, grown to the largest x and y found. progress is told the
    // spectra read and polled; a cancel raises Cancelled.
    IonImages ionImage(const std::vector<double>& targets, Tolerance tolerance, XicMode mode,
                       Progress* progress = nullptr) const;

private:
    // The time index as it stands, and, for one taken from a saved gzip index, which of
    // its entries the file has confirmed (null once it is the file's).
    struct Times {
        std::shared_ptr<const TimeIndex> index;
        std::shared_ptr<SavedTimes> saved;
    };
    Times times(Progress* progress) const;
    // Whether the headers of the spectra of `spans` agree with times.index (each read once;
    // progress told and polled for more than a few, else only asked whether cancelled).
    bool confirm(const Times& times, const std::vector<SavedTimes::Span>& spans, Progress* progress) const;
    // After an answer found `times` wrong: the index read from the file replaces it (once,
    // whichever thread gets there first) and is kept with the saved index.
    void giveUpSavedTimes(const Times& times, Progress* progress) const;
    // answer(index), given once confirm() agrees with spans(index, answer).
    template <class Answer, class Spans>
    auto confirmed(Progress* progress, Answer answer, Spans spans) const -> decltype(answer(std::declval<const TimeIndex&>()));

    TimeIndex buildTimeIndex(Progress* progress) const;
    // The ids several spectra of list share, each with its positions ascending; found by
    // the first call, once (a failed pass runs again at the next call).
    const std::map<std::string, std::vector<std::size_t>>& sharedIds(const msdata::SpectrumList& list) const;
    // The count to tell progress as the total while the spectra are found: the known
    // count, else the one the list declares, else 0.
    std::size_t countForProgress() const;
    // The time index kept with a saved gzip index, when it holds one that agrees with the
    // file at its first, middle and last spectra (which are marked confirmed in `saved`).
    std::shared_ptr<const TimeIndex> savedTimeIndex(std::shared_ptr<SavedTimes>& saved) const;

    // The summary of spectrum (at index, of list); listSums: its list writes computed sums
    // as the TIC and base peak terms; withArrays, when given, is the same spectrum read with
    // its arrays, which values missing from the file are computed from (else read from list).
    SpectrumSummary summarize(const msdata::SpectrumList* list, const msdata::Spectrum& spectrum, std::size_t index,
                              bool listSums, const msdata::Spectrum* withArrays) const;

    std::shared_ptr<msdata::MSData> msd_;
    bool listSums_ = false;  // the list writes computed sums as the TIC and base peak terms
    std::unique_ptr<SpectrumCursors> cursors_;  // of msd_'s list; gone before it
    mutable std::once_flag sharedIdsOnce_;
    mutable std::map<std::string, std::vector<std::size_t>> sharedIds_;  // set once by sharedIds()
    // Under timesLock_: the time index, set first by times(); the thread building it, none
    // while no thread does (timesBuilt_ tells waiters of the end of a build); the thread
    // rebuilding it after a saved index was found wrong; the indexes replaced, still referred to.
    mutable std::mutex timesLock_;
    mutable std::condition_variable timesBuilt_;
    mutable std::optional<std::thread::id> timesBuilder_;
    mutable Times times_;
    mutable std::optional<std::thread::id> rebuilder_;
    mutable std::vector<std::shared_ptr<const TimeIndex>> retiredTimes_;
    mutable std::mutex rebuildLock_;  // one rebuild after a saved index is found wrong
};

}  // namespace summary
}  // namespace kavro
