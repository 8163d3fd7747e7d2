#include "convert/Convert.hpp"
#include "convert/ArrayPassThrough.hpp"
#include "convert/InputDescription.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <deque>
#include <filesystem>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <unordered_map>

#include "cv/CVTermInfo.hpp"
#include "msdata/DefaultReaderList.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/model/NativeId.hpp"
#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/writer/OutputFile.hpp"
#include "msdata/writer/WriteError.hpp"
#include "msdata/writer/WritePipeline.hpp"
#include "summary/ScanNumber.hpp"
#include "summary/StartTime.hpp"
#include "util/SHA1.hpp"
#include "util/SHA1Calculator.hpp"
#include "util/errors.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace convert {

using msdata::MSData;
using msdata::Spectrum;
using msdata::SpectrumList;
using msdata::SpectrumPtr;

namespace {

std::string number(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

template <class T>
std::string joined(const std::vector<T>& values) {
    std::ostringstream s;
    for (std::size_t i = 0; i < values.size(); ++i) s << (i ? ", " : "") << values[i];
    return s.str();
}

// Stands for the input's SHA-1 in the header until it is known: 40 characters, as the digest.
const std::string kDigestPlaceholder = "kavro-sha1-of-the-input-to-be-put-here-x";
static_assert(sizeof("kavro-sha1-of-the-input-to-be-put-here-x") == 41, "a SHA-1 is 40 hex digits");

// The SHA-1 of a file as 40 lower-case hex digits; stops (std::runtime_error) once `stop`
// is set. util::file_not_readable_error when the file cannot be read whole.
std::string digestOf(const std::string& path, const std::atomic<bool>& stop) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw util::file_not_readable_error("[SHA1Calculator] Error hashing file " + path);
    util::SHA1 sha;
    std::vector<char> block(std::size_t(1) << 20);
    while (in) {
        if (stop.load(std::memory_order_relaxed)) throw std::runtime_error("[convertFile()] Hashing the input stopped.");
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        sha.update(reinterpret_cast<const unsigned char*>(block.data()), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) throw util::file_not_readable_error("[SHA1Calculator] Error hashing file " + path);
    sha.finish();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 20; ++i) {
        out += hex[sha.digest()[i] >> 4];
        out += hex[sha.digest()[i] & 15];
    }
    return out;
}

// Sets a flag when it goes out of scope.
struct StopOnExit {
    std::atomic<bool>& flag;
    ~StopOnExit() { flag.store(true, std::memory_order_relaxed); }
};

// A list that sums the peaks itself (MGF, BTDX) states a base peak and an m/z range of 0
// for a spectrum without peaks: no value of the file, and none an empty spectrum has.
void dropEmptySums(Spectrum& s) {
    for (const msdata::BinaryDataArrayPtr& a : s.binaryDataArrayPtrs)
        if (a && !a->data.empty()) return;
    auto& p = s.cvParams;
    p.erase(std::remove_if(p.begin(), p.end(),
                           [](const msdata::CVParam& c) {
                               return c.cvid == cv::MS_base_peak_m_z || c.cvid == cv::MS_base_peak_intensity ||
                                      c.cvid == cv::MS_lowest_observed_m_z || c.cvid == cv::MS_highest_observed_m_z;
                           }),
            p.end());
}

// The input's error made to name the element it came from, of the same kind.
[[noreturn]] void rethrowNamed(const std::string& where) {
    try {
        throw;
    } catch (const util::malformed_data_error& e) {
        throw util::malformed_data_error(where + e.what(), e.offset());
    } catch (const util::file_not_readable_error& e) {
        throw util::file_not_readable_error(where + e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const msdata::write_error&) {
        throw;
    } catch (const summary::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(where + e.what());
    }
}

// Spectra kept, decided per position.
class Selection {
public:
    Selection(const SpectrumFilter& filter, const SpectrumList& list, const MSData& msd)
        : filter_(filter), list_(list), idFormat_(msdata::nativeIdFormat(msd)),
          levels_(filter.msLevels.begin(), filter.msLevels.end()), ids_(filter.ids.begin(), filter.ids.end()),
          scans_(filter.scanNumbers.begin(), filter.scanNumbers.end()) {}

    bool needsHeader() const { return !levels_.empty() || filter_.fromSeconds || filter_.toSeconds; }

    // What the identity alone decides: position, id and scan number.
    bool passesIdentity(std::size_t i) const {
        if (filter_.first && i < *filter_.first) return false;
        if (filter_.last && i > *filter_.last) return false;
        if (ids_.empty() && scans_.empty()) return true;
        const std::string& id = list_.spectrumIdentity(i).id;
        if (!ids_.empty() && !ids_.count(id)) return false;
        if (!scans_.empty()) {
            int scan;
            try {
                scan = summary::scanNumberOrFirstPeakListScan(idFormat_, id, i,
                                                              list_.indexedValue(i, cv::MS_peak_list_scans));
            } catch (const std::exception&) {
                scan = static_cast<int>(i + 1);
            }
            if (!scans_.count(scan)) return false;
        }
        return true;
    }

    // What the header decides: MS level and time.
    bool passesHeader(const Spectrum& s) const {
        if (!levels_.empty()) {
            int level = 0;
            try {
                level = s.cvParam(cv::MS_ms_level).valueAs<int>();
            } catch (const std::exception&) {
            }
            if (!levels_.count(level)) return false;
        }
        if (filter_.fromSeconds || filter_.toSeconds) {
            const std::optional<double> t = summary::startTimeSeconds(s, summary::TimeUnits::SecondsMinutesHours);
            if (!t) return false;
            if (filter_.fromSeconds && *t < *filter_.fromSeconds) return false;
            if (filter_.toSeconds && *t > *filter_.toSeconds) return false;
        }
        return true;
    }

    bool passesPredicate(const Spectrum& s, std::size_t i) const { return !filter_.predicate || filter_.predicate(s, i); }

private:
    const SpectrumFilter& filter_;
    const SpectrumList& list_;
    cv::CVID idFormat_;
    std::set<int> levels_;
    std::set<std::string> ids_;
    std::set<int> scans_;
};


// The precursor and scan references of spectra, each kept only when it names a spectrum
// the written file holds: an earlier one that was kept, or a later one that will be.
// Targets are found among the spectra read last, else through the list's lookup.
class References {
public:
    References(const SpectrumList& list, const Selection& selection, const SpectrumFilter& filter)
        : list_(list), selection_(selection), filter_(filter) {}

    // Clears the references of `s` (at position i, kept) that name no spectrum of the file.
    void check(Spectrum& s, std::size_t i) {
        if (kept_.size() <= i) kept_.resize(i + 1, false);
        kept_[i] = true;
        for (msdata::Precursor& p : s.precursors)
            if (!p.spectrumID.empty() && !keeps(p.spectrumID, i)) p.spectrumID.clear();
        for (msdata::Scan& scan : s.scanList.scans)
            if (!scan.spectrumID.empty() && !keeps(scan.spectrumID, i)) scan.spectrumID.clear();
    }

    // Notes the id of position i, read in turn (kept or not).
    void visit(std::size_t i, const std::string& id) {
        if (recent_.emplace(id, i).second) order_.push_back(id);
        if (order_.size() > kRecent) {
            recent_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    static constexpr std::size_t kRecent = 4096;

    bool keeps(const std::string& id, std::size_t i) {
        std::size_t p;
        auto it = recent_.find(id);
        if (it != recent_.end()) {
            p = it->second;
        } else {
            p = list_.find(id);
            if (!list_.has(p)) return false;
        }
        if (p == i) return true;
        if (p < i) return p < kept_.size() && kept_[p];
        auto known = later_.find(p);
        if (known != later_.end()) return known->second;
        bool keep = false;
        try {
            if (selection_.passesIdentity(p)) {
                if (!selection_.needsHeader() && !filter_.predicate) {
                    keep = true;
                } else {
                    SpectrumPtr target = list_.spectrum(p, !!filter_.predicate);
                    keep = selection_.passesHeader(*target) && selection_.passesPredicate(*target, p);
                }
            }
        } catch (const std::exception&) {
            // Read in its turn, it fails with its own error.
        }
        return later_[p] = keep;
    }

    const SpectrumList& list_;
    const Selection& selection_;
    const SpectrumFilter& filter_;
    std::vector<bool> kept_;                          // by position: written
    std::unordered_map<std::string, std::size_t> recent_;  // ids of the spectra read last
    std::deque<std::string> order_;
    std::unordered_map<std::size_t, bool> later_;     // later positions looked at
};

}  // namespace

bool SpectrumFilter::empty() const {
    return !first && !last && !fromSeconds && !toSeconds && msLevels.empty() && ids.empty() && scanNumbers.empty() &&
           !predicate;
}

std::vector<std::string> SpectrumFilter::describe() const {
    std::vector<std::string> out;
    if (first || last)
        out.push_back("spectrum positions " + (first ? std::to_string(*first) : std::string("0")) + " to " +
                      (last ? std::to_string(*last) : std::string("the last")));
    if (fromSeconds || toSeconds)
        out.push_back("scan start time " + (fromSeconds ? number(*fromSeconds) : std::string("0")) + " to " +
                      (toSeconds ? number(*toSeconds) + " s" : std::string("the end")));
    if (!msLevels.empty()) out.push_back("MS levels " + joined(msLevels));
    if (!ids.empty()) out.push_back(std::to_string(ids.size()) + " native ids");
    if (!scanNumbers.empty()) out.push_back("scan numbers " + joined(scanNumbers));
    if (predicate) out.push_back("a predicate of the caller");
    return out;
}

ConvertResult convertFile(const std::string& input, const std::string& output, const ConvertOptions& options) {
    msdata::checkOutputPath(input, output, options.writer.overwrite);
    util::PrefetchBudget::Reader reading(util::PrefetchBudget::process());

    auto msd = std::make_shared<msdata::MSDataFile>(input);
    // The input's SHA-1 of a plain output is taken on the pipeline's helper while the
    // first spectra are written, and put in the header once known.
    const bool digestLater = options.writer.form == msdata::OutputForm::Plain;
    std::promise<std::string> digest;
    std::atomic<bool> stopDigest{false};
    describeInput(input, *msd, digestLater ? kDigestPlaceholder : std::string());
    const std::shared_ptr<SpectrumList> list = msd->run.spectrumListPtr;
    const std::shared_ptr<msdata::ChromatogramList> chromatograms = msd->run.chromatogramListPtr;
    const SpectrumFilter& filter = options.filter;
    Selection selection(filter, *list, *msd);

    msdata::DocumentPlan plan;
    plan.filters = filter.describe();
    plan.chromatogramCount = chromatograms ? chromatograms->size() : 0;
    const std::optional<std::size_t> known = list->knownSize();
    const bool countable = !filter.fromSeconds && !filter.toSeconds && filter.msLevels.empty() && filter.ids.empty() &&
                           filter.scanNumbers.empty() && !filter.predicate;
    if (countable && known) {
        const std::size_t first = std::min(filter.first.value_or(0), *known);
        const std::size_t end = filter.last ? std::min(*filter.last + 1, *known) : *known;
        plan.spectrumCount = end > first ? end - first : 0;
    }
    // The caller checks every reference before handing a spectrum over (the writer's
    // thread may not read the list): what it leaves names a spectrum the file holds.
    plan.writtenLater = [](const std::string&) { return true; };
    References references(*list, selection, filter);

    const bool computedSums = list->writesComputedPeakSums();
    if (digestLater) {
        plan.pendingValue = digest.get_future().share();
        plan.placeholder = kDigestPlaceholder;
    }
    msdata::MzmlWriter writer(output, options.writer);
    ConvertResult result;
    summary::Progress* progress = options.progress;
    if (progress && known) progress->setTotal(*known);
    {
        std::function<void()> hashInput;
        if (digestLater)
            hashInput = [&] {
                try {
                    digest.set_value(digestOf(input, stopDigest));
                } catch (...) {
                    digest.set_exception(std::current_exception());
                    throw;
                }
            };
        // Arrays the input stores as the output would are copied, not encoded again.
        const std::unique_ptr<ArrayPassThrough> passThrough = ArrayPassThrough::open(input);
        msdata::WritePipeline::Encode encode;
        if (passThrough)
            encode = [&](const Spectrum& s, msdata::EncodedArrays& out, msdata::EncodeScratch& scratch) {
                passThrough->encode(s, options.writer.encoding, out, scratch);
            };
        msdata::WritePipeline pipeline(writer, util::PrefetchBudget::process(), hashInput, encode);
        const StopOnExit stopHashing{stopDigest};  // before the pipeline waits for its helper
        writer.begin(*msd, plan);
        const std::size_t first = filter.first.value_or(0);
        for (std::size_t i = first; list->has(i) && (!filter.last || i <= *filter.last); ++i) {
            summary::poll(progress);
            ++result.spectraRead;
            summary::advance(progress);
            SpectrumPtr s;
            try {
                references.visit(i, list->spectrumIdentity(i).id);
                if (!selection.passesIdentity(i)) continue;
                if (selection.needsHeader() && !selection.passesHeader(*list->spectrum(i, false))) continue;
                s = list->spectrum(i, true);
                if (!selection.passesPredicate(*s, i)) continue;
            } catch (...) {
                std::string id;
                try {
                    id = list->spectrumIdentity(i).id;
                } catch (...) {
                }
                rethrowNamed(input + ": spectrum " + std::to_string(i) + (id.empty() ? "" : " (id \"" + id + "\")") + ": ");
            }
            references.check(*s, i);
            if (computedSums) dropEmptySums(*s);
            pipeline.push(std::move(s));
            ++result.spectraWritten;
        }
        pipeline.finish();
    }
    const std::size_t nChromatograms = chromatograms ? chromatograms->size() : 0;
    for (std::size_t i = 0; i < nChromatograms; ++i) {
        summary::poll(progress);
        msdata::ChromatogramPtr c;
        try {
            c = chromatograms->chromatogram(i, true);
        } catch (...) {
            std::string id;
            try {
                id = chromatograms->chromatogramIdentity(i).id;
            } catch (...) {
            }
            rethrowNamed(input + ": chromatogram " + std::to_string(i) + (id.empty() ? "" : " (id \"" + id + "\")") + ": ");
        }
        writer.writeChromatogram(*c);
        ++result.chromatograms;
    }
    writer.close();
    if (progress) progress->finish();
    return result;
}

}  // namespace convert
}  // namespace kavro
