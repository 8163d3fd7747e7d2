// A data file of any format kavro reads converted to indexed mzML: every spectrum that
// passes the filters (each with every term it holds and its arrays re-encoded), every
// chromatogram, the header with a source file entry for the input (its format, native
// id format and SHA-1) and a data processing step of kavro naming each filter.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/SpectrumFilter.hpp"
#include "msdata/writer/MzmlWriter.hpp"
#include "summary/Progress.hpp"

namespace kavro {
namespace convert {

struct ConvertOptions {
    msdata::WriterOptions writer;
    SpectrumFilter filter;
    // Told the spectra looked at and their number (when known), and polled: a cancel
    // ends the conversion with summary::Cancelled, leaving no file. May be null.
    summary::Progress* progress = nullptr;
};

struct ConvertResult {
    std::size_t spectraRead = 0;     // spectra looked at
    std::size_t spectraWritten = 0;  // spectra that passed the filters
    std::size_t chromatograms = 0;
};

// Converts `input` to indexed mzML at `output`. Refuses before reading anything, with
// msdata::write_error naming the output, an output that is the input itself or that
// exists while options.writer.overwrite is false. Throws what opening the input throws;
// a spectrum or chromatogram that cannot be read fails with its kind of error, its
// message beginning with the input's name and the element ("run.mzML: spectrum 3 (id
// "scan=4"): ..."); failures of the output are msdata::write_error naming it. Whatever
// fails, nothing is left under the output's name (an existing file there stays as it was).
ConvertResult convertFile(const std::string& input, const std::string& output, const ConvertOptions& options);

}  // namespace convert
}  // namespace kavro
