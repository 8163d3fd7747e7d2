/*
 * Converts an input to indexed mzML. It opens the input, describes it in the header (with a
 * 40-character placeholder for the SHA-1 when the output is plain), and builds a Selection from
 * the filter and a DocumentPlan. Spectra are written in one of two ways: an ordered loop in which
 * two cursors read and encode on two threads while the writing step runs in index order, or a
 * WritePipeline to which the calling thread reads and pushes. Hashing the input runs first on the
 * helper thread and is stopped if the conversion ends early. Chromatograms follow the spectra,
 * then close() puts the file in place.
 */
#include "convert/Convert.hpp"
#include "convert/ArrayPassThrough.hpp"
#include "convert/OrderedLoop.hpp"
#include "convert/Selection.hpp"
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
#include "summary/values/ScanNumber.hpp"
#include "summary/values/StartTime.hpp"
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

// Stands for the input's SHA-1 in the header until it is known: 40 characters, as the digest.
const std::string kDigestPlaceholder = "kavro-sha1-of-the-input-to-be-put-here-x";
// sizeof counts the terminating NUL, so 41 means the placeholder is exactly as long as a 40-digit
// digest.
static_assert(sizeof("kavro-sha1-of-the-input-to-be-put-here-x") == 41, "a SHA-1 is 40 hex digits");

// The SHA-1 of a file as 40 lower-case hex digits; stops (std::runtime_error) once `stop`
// is set. util::file_not_readable_error when the file cannot be read whole.
std::string digestOf(const std::string& path, const std::atomic<bool>& stop) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw util::file_not_readable_error("[SHA1Calculator] Error hashing file " + path);
    util::SHA1 sha;
    // The input is read in 1 MiB blocks, and the stop flag is checked before each block, so a stop
    // takes effect within one block.
    std::vector<char> block(std::size_t(1) << 20);
    while (in) {
        if (stop.load(std::memory_order_relaxed)) throw std::runtime_error("[convertFile()] Hashing the input stopped.");
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // gcount() covers the final partial block, which has already set the stream's fail state.
        sha.update(reinterpret_cast<const unsigned char*>(block.data()), static_cast<std::size_t>(in.gcount()));
    }
    // The loop ends on any failed read; only reaching end of file counts as having read the whole
    // file.
    if (!in.eof()) throw util::file_not_readable_error("[SHA1Calculator] Error hashing file " + path);
    sha.finish();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // 20 digest bytes become 40 hex digits, high nibble first.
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

// The input's error made to name the element it came from, of the same kind.
[[noreturn]] void rethrowNamed(const std::string& where) {
    // Must be called inside a catch handler, because the bare throw rethrows the exception being
    // handled. A malformed-data error keeps its offset, and the listed write, memory and cancel
    // errors pass unchanged without the prefix. Any other std::exception becomes a runtime_error,
    // and an exception not derived from std::exception propagates as it is.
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

}  // namespace

ConvertResult convertFile(const std::string& input, const std::string& output, const ConvertOptions& options) {
    // Checked before the input is opened, so a refused output reads nothing.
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
    // Only first/last filters allow the count to be derived from the list's size.
    const bool countable = !filter.fromSeconds && !filter.toSeconds && filter.msLevels.empty() && filter.ids.empty() &&
                           filter.scanNumbers.empty() && !filter.predicate;
    if (countable && known) {
        // For example, with 100 spectra known, first 10 and last 49 give end 50 and a count of 40.
        // A first of 120 is clamped to 100, giving 0.
        const std::size_t first = std::min(filter.first.value_or(0), *known);
        const std::size_t end = filter.last ? std::min(*filter.last + 1, *known) : *known;
        plan.spectrumCount = end > first ? end - first : 0;
    }
    // The caller checks every reference before handing a spectrum over (the writer's
    // thread may not read the list): what it leaves names a spectrum the file holds.
    plan.writtenLater = [](const std::string&) { return true; };
    References references(*list, selection);

    const bool computedSums = list->writesComputedPeakSums();
    if (digestLater) {
        // The writer waits on this shared future to put the digest in place of the placeholder.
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
        // Runs on worker threads. Without a pass-through (an input that is not a plain file),
        // every array is encoded.
        const msdata::WritePipeline::Encode encode = [&](const Spectrum& s, msdata::EncodedArrays& out,
                                                          msdata::EncodeScratch& scratch) {
            if (passThrough)
                passThrough->encode(s, options.writer.encoding, out, scratch);
            else
                msdata::MzmlWriter::encode(s.binaryDataArrayPtrs, options.writer.encoding, out, scratch);
        };
        const std::size_t first = filter.first.value_or(0);
        // A list whose spectra a second thread may read (a plain mzML's) is read on both
        // threads when the caller's predicate, which must run in the calling thread, is not
        // asked; else the caller reads and the helper writes.
        const std::shared_ptr<SpectrumList> helperList = list->worthReadingAhead() && !filter.predicate ? list->cursor() : nullptr;
        const std::shared_ptr<SpectrumList> lookupList = helperList ? list->cursor() : nullptr;
        if (helperList && lookupList) {
            writer.begin(*msd, plan);
            const SpectrumList* lists[2] = {list.get(), helperList.get()};
            // Each thread filters with a Selection over its own list.
            const Selection helperSelection(filter, *helperList, *msd), lookupSelection(filter, *lookupList, *msd);
            const Selection* selections[2] = {&selection, &helperSelection};
            // References are kept over a third cursor, so the write step shares a list with
            // neither reader.
            References orderedReferences(*lookupList, lookupSelection);
            LoopSteps steps;
            // Existence also stops at the filter's last index.
            steps.exists = [&](std::size_t i, int t) { return lists[t]->has(i) && (!filter.last || i <= *filter.last); };
            // The id is taken first so that an error can name it. Errors are stored, not thrown,
            // so they surface in index order at the write step. A spectrum that is filtered out
            // leaves item.spectrum null.
            steps.read = [&](std::size_t i, int t, LoopItem& item, msdata::EncodeScratch& scratch) {
                const SpectrumList& l = *lists[t];
                try {
                    item.id = l.spectrumIdentity(i).id;
                    if (!selections[t]->passesIdentity(i)) return;
                    if (selections[t]->needsHeader() && !selections[t]->passesHeader(*l.spectrum(i, false))) return;
                    SpectrumPtr s = l.spectrum(i, true);
                    if (computedSums) dropEmptySums(*s);
                    encode(*s, item.arrays, scratch);
                    // Only the encoded arrays wait: the values go.
                    for (const msdata::BinaryDataArrayPtr& a : s->binaryDataArrayPtrs)
                        if (a) {
                            // Swapping with empty vectors frees the capacity, which clear() would
                            // keep.
                            std::vector<double>().swap(a->data);
                            std::vector<std::int64_t>().swap(a->integers);
                            std::vector<std::string>().swap(a->strings);
                        }
                    // The queued item's size counts only its encoded text.
                    for (const msdata::EncodedArray& e : item.arrays) item.bytes += e.text.size();
                    item.spectrum = std::move(s);
                } catch (...) {
                    item.error = std::current_exception();
                }
            };
            steps.write = [&](std::size_t i, LoopItem& item) {
                // Counting, progress and reference visits happen for every index in order,
                // including filtered and failed ones.
                ++result.spectraRead;
                summary::advance(progress);
                orderedReferences.visit(i, item.id);
                if (item.error) {
                    try {
                        // Rethrown inside a catch so that rethrowNamed's bare throw has an
                        // exception to rethrow.
                        std::rethrow_exception(item.error);
                    } catch (...) {
                        rethrowNamed(input + ": spectrum " + std::to_string(i) +
                                     (item.id.empty() ? "" : " (id \"" + item.id + "\")") + ": ");
                    }
                }
                if (!item.spectrum) return;
                orderedReferences.check(*item.spectrum, i);
                writer.writeSpectrum(*item.spectrum, item.arrays);
                ++result.spectraWritten;
            };
            steps.poll = [progress] { summary::poll(progress); };
            steps.helperFirst = hashInput;
            // Stopping the loop also stops hashing.
            steps.onStop = [&stopDigest] { stopDigest.store(true, std::memory_order_relaxed); };
            runOrderedLoop(first, steps);
        } else {
            msdata::WritePipeline pipeline(writer, util::PrefetchBudget::process(), hashInput, encode);
            // Declared after the pipeline, so it is destroyed first: the hash is told to stop
            // before the pipeline's destructor waits for its helper.
            const StopOnExit stopHashing{stopDigest};  // before the pipeline waits for its helper
            writer.begin(*msd, plan);
            // The loop ends at the first index the list lacks or at the filter's last index.
            for (std::size_t i = first; list->has(i) && (!filter.last || i <= *filter.last); ++i) {
                summary::poll(progress);
                ++result.spectraRead;
                summary::advance(progress);
                SpectrumPtr s;
                try {
                    // Visited before the filters, so references see every spectrum, whether
                    // written or not.
                    references.visit(i, list->spectrumIdentity(i).id);
                    if (!selection.passesIdentity(i)) continue;
                    if (selection.needsHeader() && !selection.passesHeader(*list->spectrum(i, false))) continue;
                    s = list->spectrum(i, true);
                    // The predicate is applied only on this path, which runs in the calling
                    // thread.
                    if (!selection.passesPredicate(*s, i)) continue;
                } catch (...) {
                    std::string id;
                    try {
                        // If the id cannot be read either, the message names only the index.
                        id = list->spectrumIdentity(i).id;
                    } catch (...) {
                    }
                    rethrowNamed(input + ": spectrum " + std::to_string(i) + (id.empty() ? "" : " (id \"" + id + "\")") +
                                 ": ");
                }
                // Outside the try block, so a failed reference check is not prefixed with the
                // spectrum.
                references.check(*s, i);
                if (computedSums) dropEmptySums(*s);
                // Counted as written once it is handed to the pipeline, which encodes and writes
                // it.
                pipeline.push(std::move(s));
                ++result.spectraWritten;
            }
            // Waits for the pipeline to write everything that was pushed.
            pipeline.finish();
        }
    }
    const std::size_t nChromatograms = chromatograms ? chromatograms->size() : 0;
    // Chromatograms are read and written on the calling thread after every spectrum, with read
    // failures named the same way.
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
    // Told the end before the file is put in place: a cancel then still leaves nothing.
    if (progress) progress->finish();
    writer.close();
    return result;
}

}  // namespace convert
}  // namespace kavro
