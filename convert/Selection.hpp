// Which spectra of an input a conversion keeps, and which of their references to other
// spectra it may write.
#pragma once
#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/SpectrumFilter.hpp"
#include "msdata/model/MSData.hpp"

namespace kavro {
namespace convert {

// The filters of a conversion over one list (each reading thread has its own).
class Selection {
public:
    Selection(const SpectrumFilter& filter, const msdata::SpectrumList& list, const msdata::MSData& msd);

    // Whether the header must be read to decide (MS level, time).
    bool needsHeader() const { return !levels_.empty() || filter_.fromSeconds || filter_.toSeconds; }
    bool hasPredicate() const { return static_cast<bool>(filter_.predicate); }

    // What the identity alone decides: position, id and scan number.
    bool passesIdentity(std::size_t i) const;
    // What the header decides: MS level and time.
    bool passesHeader(const msdata::Spectrum& s) const;
    // The caller's predicate, of the spectrum read with its arrays.
    bool passesPredicate(const msdata::Spectrum& s, std::size_t i) const {
        return !filter_.predicate || filter_.predicate(s, i);
    }

private:
    const SpectrumFilter& filter_;
    const msdata::SpectrumList& list_;
    cv::CVID idFormat_;
    std::set<int> levels_;
    std::set<std::string> ids_;
    std::set<int> scans_;
};

// The precursor and scan references of the spectra written, in order, each kept only when
// it names a spectrum the written file holds: an earlier one that was kept, or a later
// one that will be (read through `list`, a list of this object's own). Targets are found
// among the spectra visited last, else through the list's lookup.
class References {
public:
    References(const msdata::SpectrumList& list, const Selection& selection) : list_(list), selection_(selection) {}

    // Notes the id of position i, visited in order (kept or not).
    void visit(std::size_t i, const std::string& id);
    // Clears the references of `s` (at position i, kept) that name no spectrum of the file.
    void check(msdata::Spectrum& s, std::size_t i);

private:
    static constexpr std::size_t kRecent = 4096;
    bool keeps(const std::string& id, std::size_t i);

    const msdata::SpectrumList& list_;
    const Selection& selection_;
    std::vector<bool> kept_;                               // by position: written
    std::unordered_map<std::string, std::size_t> recent_;  // ids of the spectra visited last
    std::deque<std::string> order_;
    std::unordered_map<std::size_t, bool> later_;          // later positions looked at
};

// A list that sums the peaks itself (MGF, BTDX) states a base peak and an m/z range of 0
// for a spectrum without peaks: no value of the file, and none an empty spectrum has.
// Leaves them out of `s` (read with its arrays) when it has no peaks.
void dropEmptySums(msdata::Spectrum& s);

}  // namespace convert
}  // namespace kavro
