#include "summary/adapter/ScanCount.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#include "summary/values/AdapterSpectrum.hpp"

namespace kavro {
namespace summary {

namespace {

using msdata::SpectrumPtr;

SpectrumPtr header(const msdata::SpectrumList& list, std::size_t index) { return adapterSpectrum(list, index, false); }

// True when the list says no spectrum of it can name a source file of its own: then
// every spectrum is a scan.
bool everyOneCounts(const msdata::MSData& msd) {
    try {
        return !msd.run.spectrumListPtr->mayNameSourceFiles();
    } catch (const std::exception&) {
        return false;  // the walk meets the same failure spectrum by spectrum
    }
}

// Reads the spectra in order to see which are scans, up to the first readable one when
// stopAtFirstRead (every spectrum is a scan).
void walk(const msdata::MSData& msd, bool stopAtFirstRead, ScanCount& c) {
    const msdata::SpectrumList& list = *msd.run.spectrumListPtr;
    const msdata::SourceFilePtr& defaultFile = msd.run.defaultSourceFilePtr;
    std::exception_ptr firstFailure;
    bool anyRead = false;
    // size() is asked again at every step: a list whose read lands on no element rebuilds
    // its index by a scan, which may find other spectra than it held.
    for (std::size_t i = 0; i < list.size(); ++i) {
        SpectrumPtr s;
        try {
            s = header(list, i);
        } catch (const std::exception&) {
            if (i >= list.size())
                break;
            // It belongs to the run; only its own requests fail, with this error.
            if (!firstFailure)
                firstFailure = std::current_exception();
            ++c.count;
            continue;
        }
        anyRead = true;
        if (s->sourceFilePtr && defaultFile && s->sourceFilePtr != defaultFile)
            continue;
        ++c.count;
        if (!c.anyRead())
            c.first = i;
        c.last = i;
        if (stopAtFirstRead)
            break;
    }
    if (!anyRead && firstFailure)
        std::rethrow_exception(firstFailure);
}

// Every position after the first readable one counts too (one that fails to read as
// well): reads backwards from the end for the last readable one.
void findLastReadable(const msdata::SpectrumList& list, ScanCount& c) {
    c.count = list.size();
    for (std::size_t i = c.count - 1; i > c.first; --i) {
        try {
            header(list, i);
        } catch (const std::exception&) {
            continue;
        }
        c.last = i;
        break;
    }
}

}  // namespace

ScanCount countScans(const msdata::MSData& msd) {
    if (!msd.run.spectrumListPtr)
        throw std::runtime_error("[VaskAdapter] Null spectrumListPtr.");
    ScanCount c;
    const bool all = everyOneCounts(msd);
    walk(msd, all, c);
    if (all && c.anyRead())
        findLastReadable(*msd.run.spectrumListPtr, c);
    return c;
}

}  // namespace summary
}  // namespace kavro
