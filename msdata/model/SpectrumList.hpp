// Random-access list of the spectra of a run. Readers derive from SpectrumListBase and
// parse one spectrum per request.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cv/CVID.hpp"
#include "msdata/model/Description.hpp"
#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace msdata {

// Positions in a list, increasing.
typedef std::vector<std::size_t> IndexList;

class MSData;
class SpectrumList;
typedef std::shared_ptr<SpectrumList> SpectrumListPtr;

class SpectrumList {
public:
    virtual std::size_t size() const = 0;
    // True when size() is 0 and there is no list-wide data processing.
    virtual bool empty() const;
    // Identity of the entry at index; valid only for index < size().
    virtual const SpectrumIdentity& spectrumIdentity(std::size_t index) const = 0;
    // Whether the list has a spectrum at index: index < size(), found without finding
    // the spectra beyond index where the list finds them as they are read (a gzip file's).
    virtual bool has(std::size_t index) const { return index < size(); }
    // size() when the list knows it without reading on; none while a list that finds its
    // spectra as they are read has not found them all. size() by default.
    virtual std::optional<std::size_t> knownSize() const { return size(); }
    // The count the file declares for the list (mzML's spectrumList count), read without
    // reading on: a hint for telling progress while knownSize() is none, never the size
    // (a file may declare a wrong one). None (the default) when the file declares none.
    virtual std::optional<std::size_t> declaredSize() const { return std::nullopt; }
    // First position whose id equals id byte for byte; size() when none.
    virtual std::size_t find(const std::string& id) const;
    // Every position whose native id has the term name=value. Throws
    // util::malformed_data_error on a malformed id.
    virtual IndexList findNameValue(const std::string& name, const std::string& value) const;
    // Every position whose spotID equals spotID.
    virtual IndexList findSpotID(const std::string& spotID) const;
    // A spectrum the caller may keep; binary arrays may be left out unless getBinaryData.
    virtual SpectrumPtr spectrum(std::size_t index, bool getBinaryData = false) const = 0;
    // The value of the term cvid that the list holds for the spectrum at index without
    // reading it (index < size()); empty text when the list holds none, though the
    // spectrum may carry the term. Empty by default; the MGF list holds
    // MS_peak_list_scans (SCANS), noted while it indexes the file.
    virtual std::string indexedValue(std::size_t index, cv::CVID cvid) const;
    // Data processing that applies to the whole list; null by default.
    virtual DataProcessingPtr dataProcessingPtr() const;
    // False when no spectrum of the list can carry a source file of its own (its
    // sourceFilePtr stays null), so a caller need not read every spectrum to find those
    // that do; such a list's size() no longer changes once it has been asked this. True,
    // the safe answer, by default.
    virtual bool mayNameSourceFiles() const { return true; }
    // True when the list writes the total ion current and base peak terms of its spectra
    // itself, summed from the peaks it parses, because its files hold no such values: the
    // terms are then not the file's. False by default; true for MGF and BTDX.
    virtual bool writesComputedPeakSums() const { return false; }
    // A list of the same spectra, read through a stream of its own, for another thread:
    // a list and its cursors may be read at the same time, each by one thread at a time.
    // It shares what this list has found (its index) and gives what this list would give.
    // Safe to call while this list is read in another thread. Null (the default) when
    // the list cannot have one: it is then read by one thread at a time.
    virtual SpectrumListPtr cursor() const { return nullptr; }
    // True when a helper thread reading the next spectra through a cursor, while the
    // caller reads too, saves the caller time: the list's stream skips what it does not
    // read (a plain file; gzip data each stream would inflate whole), and a spectrum is
    // mostly decoding rather than many small allocations (whose release in the caller's
    // thread would wait on the helper's allocator) or reads of other spectra. False by
    // default.
    virtual bool worthReadingAhead() const { return false; }
    // Resolves the references of the spectra the list holds built (an in-memory list)
    // against msd, as References::resolve does for one spectrum. A list that builds each
    // spectrum on request resolves it then: nothing to do here (the default).
    virtual void resolveReferences(const MSData& /*msd*/) {}
    // The data kept under key with the saved gzip index of the list's file by an earlier
    // open (util::InputSource::findReaderData): a hint the caller checks. None by default.
    virtual std::optional<std::string> findReaderData(const std::string& /*key*/) const { return std::nullopt; }
    // Keeps data under key with the saved gzip index of the list's file
    // (util::InputSource::keepReaderData); nothing by default.
    virtual void keepReaderData(const std::string& /*key*/, std::string /*data*/) const {}
    virtual ~SpectrumList() = default;
};

// Common base of the readers' lists: holds the list-wide data processing.
class SpectrumListBase : public SpectrumList {
public:
    DataProcessingPtr dataProcessingPtr() const override { return dp; }
    virtual void setDataProcessingPtr(DataProcessingPtr dp_) { dp = dp_; }

protected:
    DataProcessingPtr dp;
};
typedef std::shared_ptr<SpectrumListBase> SpectrumListBasePtr;

}  // namespace msdata
}  // namespace kavro
