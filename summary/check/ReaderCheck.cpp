/*
 * Opens a file through the default reader and walks its spectra, then its chromatograms, reading
 * each with its binary arrays and logging what fails instead of stopping. A spectrum or
 * chromatogram that throws is counted and reported, and the walk goes on with the next one; out of
 * memory is passed on, and a gzip data failure ends the walk. Each spectrum that reads has its
 * converted values checked through spectrumValueFaults, and its id is checked against the ids seen
 * before it.
 */
#include "summary/check/ReaderCheck.hpp"

#include <memory>
#include <unordered_map>

#include "msdata/MSDataFile.hpp"
#include "summary/check/HandledFailure.hpp"
#include "summary/check/ValueCheck.hpp"
#include "util/errors.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace summary {

namespace {

// The values of an element readers would fail on, at the element.
void reportValues(const std::vector<ValueFault>& faults, std::int64_t offset, std::int64_t spectrumIndex,
                  const std::string& id, CheckLog& log) {
    // Each fault becomes its own Error entry at the element's offset, worded from describe() plus
    // the reader's own message.
    for (const ValueFault& f : faults)
        log.add("value", CheckSeverity::Error,
                f.describe() + " is no " + (f.whole ? "whole number" : "number") + " that readers take; they fail with \"" +
                    f.error + "\"",
                offset, spectrumIndex, id);
}

}  // namespace

void checkThroughReader(const std::string& path, const CheckOptions& options, CheckLog& log) {
    std::unique_ptr<msdata::MSDataFile> file;
    try {
        // Opening can fail in several ways; the typed catches below give format and readability
        // failures their own categories before the general one.
        file = std::make_unique<msdata::MSDataFile>(path);
    } catch (const util::unsupported_format_error& e) {
        log.add("unsupported-format", CheckSeverity::Error, e.what());
        return;
    } catch (const util::file_not_readable_error& e) {
        log.add("file-unreadable", CheckSeverity::Error, e.what());
        return;
    } catch (const std::bad_alloc&) {
        // Out of memory is passed on rather than logged, as in both loops below.
        throw;
    } catch (const std::exception& e) {
        log.add("header", CheckSeverity::Error, std::string("the file does not open: ") + e.what(), handledOffset(-1));
        return;
    }
    const msdata::SpectrumListPtr list = file->run.spectrumListPtr;
    const cv::CVID format = msdata::nativeIdFormat(*file);
    std::unordered_map<std::string, std::size_t> ids;  // first position of each id
    // The loop takes no bound from size(): it ends when the list is null or has(i) reports no
    // spectrum at i.
    for (std::size_t i = 0; list; ++i) {
        poll(options.progress);
        std::string id;
        try {
            if (!list->has(i)) break;
            // The id is taken before the spectrum is read, so that a failure in spectrum() is
            // still reported under it.
            id = list->spectrumIdentity(i).id;
            const msdata::SpectrumPtr s = list->spectrum(i, true);
            log.count("spectra");
            if (s) {
                log.count("binary arrays", static_cast<std::int64_t>(s->binaryDataArrayPtrs.size()));
                reportValues(spectrumValueFaults(*s, format), s->sourceFilePosition, static_cast<std::int64_t>(i), id,
                             log);
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // A failed spectrum still counts, so the spectra count matches the positions walked.
            log.count("spectra");
            log.add("spectrum-read", CheckSeverity::Error, e.what(), handledOffset(-1), static_cast<std::int64_t>(i), id);
            if (handlingA<util::gzip_data_error>()) return;  // nothing after it reads
        }
        // An empty id (none given, or the id lookup itself threw) is not checked for duplicates.
        if (id.empty()) continue;
        // emplace keeps the first position: ids "a" at 0 and 4 give a duplicate-id at 4 naming
        // position 0, and a third "a" at 7 names 0 again.
        const auto first = ids.emplace(id, i);
        if (!first.second)
            log.add("duplicate-id", CheckSeverity::Error,
                    "the id \"" + id + "\" is used before, by the spectrum at position " +
                        std::to_string(first.first->second),
                    -1, static_cast<std::int64_t>(i), id);
    }
    const msdata::ChromatogramListPtr chromatograms = file->run.chromatogramListPtr;
    // Chromatograms are walked by size(), each under its own try so one failure does not stop the
    // rest; their reports carry no offset or spectrum index, only the position in the message.
    for (std::size_t i = 0; chromatograms && i < chromatograms->size(); ++i) {
        try {
            const msdata::ChromatogramPtr c = chromatograms->chromatogram(i, true);
            log.count("chromatograms");
            if (c) reportValues(chromatogramValueFaults(*c), -1, -1, std::string(), log);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            log.count("chromatograms");
            log.add("chromatogram-read", CheckSeverity::Error, "chromatogram " + std::to_string(i) + ": " + e.what(),
                    handledOffset(-1));
        }
    }
}

}  // namespace summary
}  // namespace kavro
