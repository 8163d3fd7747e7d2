// A streaming writer of indexed mzML 1.1.0: the header, then spectra and chromatograms
// one at a time, then the index of every element's offset, indexListOffset and the
// fileChecksum (the SHA-1 of the text up to and including "<fileChecksum>"), as plain
// text, one gzip stream, or a gzip member per spectrum with the member table in the first
// header. A document without spectra and chromatograms, which the index cannot describe
// (the schema wants one offset at least), is written as plain mzML. The file is written under a temporary name beside its path and renamed by
// close(); a writer destroyed before close() leaves nothing under the path.
//
// Memory stays bounded by the element being written: per element the index keeps its
// offset (8 bytes) and a 64-bit hash of its id, the ids themselves going to a temporary
// file beyond 4 MiB.
//
// When the number of spectra or chromatograms is not known at begin(), the text is
// written first with room for the counts (blanks after them in the list start tags),
// the counts are put in at close() and the checksum is taken then, by reading the text
// back (a gzip form is compressed from that text then).
#pragma once
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "msdata/model/MSData.hpp"
#include "msdata/writer/ArrayEncoder.hpp"
#include "msdata/writer/EncodingOptions.hpp"

namespace kavro {
namespace msdata {

enum class OutputForm {
    Plain = 0,       // the text as it is
    Gzip = 1,        // one gzip stream
    IndexedGzip = 2  // a gzip member per spectrum and chromatogram, their table in the first header
};

struct WriterOptions {
    EncodingOptions encoding;  // zlib for every array by default
    OutputForm form = OutputForm::Plain;
    int gzipLevel = 1;         // deflate effort of the gzip forms, 0 to 3
    bool overwrite = false;    // replace an existing file at the path
};

// What the writer learns before the first element.
struct DocumentPlan {
    std::optional<std::size_t> spectrumCount;       // spectra to come, when known
    std::optional<std::size_t> chromatogramCount;   // chromatograms to come, when known
    std::vector<std::string> filters;               // each named by a step of the writer's data processing
    // Whether a native id (as the source holds it) names a spectrum that is still to be
    // written: a precursor or scan may refer to it. Without it only spectra written
    // before are referred to; other references are left out.
    std::function<bool(const std::string&)> writtenLater;
    // Bytes of a member name of the self-indexed gzip form; 0 picks 20 (any spectrum
    // number) or the longest chromatogram id the counts known at begin() allow.
    std::size_t memberNameWidth = 0;
    // A value of the header still being worked out (a SHA-1 of the input, taken on another
    // thread): the header holds `placeholder` (text of the value's length, found once)
    // where it goes. Plain text is written on meanwhile and the value put in its place
    // when ready, the checksum then taken from the text written so far; the gzip forms
    // wait for it before they begin.
    std::shared_future<std::string> pendingValue;
    std::string placeholder;
};

class MzmlWriter {
public:
    // Creates the temporary file beside `path`. Throws write_error.
    MzmlWriter(const std::string& path, const WriterOptions& options);
    ~MzmlWriter();
    MzmlWriter(const MzmlWriter&) = delete;
    MzmlWriter& operator=(const MzmlWriter&) = delete;

    // Writes the header of `header` (its lists of spectra and chromatograms are not
    // read), with this library's software and a data processing step of its own (a
    // conversion, then one step per filter of `plan`) added. Once only, before anything
    // else. Throws write_error, std::logic_error when called twice.
    void begin(const MSData& header, const DocumentPlan& plan);

    // Encodes the arrays of a spectrum or chromatogram as `options` say: what the write
    // functions below do first when given no arrays. Needs nothing of a writer, so it
    // may run on any thread.
    static void encode(const std::vector<BinaryDataArrayPtr>& arrays, const EncodingOptions& options,
                       EncodedArrays& out, EncodeScratch& scratch);

    // Writes a spectrum (every parameter, scan, precursor, product and array it holds)
    // as the next of the list: its index is its position in the written list; an id that
    // is no valid native id, or one written before, is made one (IdText.hpp; a repeated
    // id gets " dup=N"). A spectrumRef naming no spectrum of the document is left out.
    // std::logic_error after a chromatogram, or beyond the count the plan gave.
    void writeSpectrum(const Spectrum& spectrum);
    void writeSpectrum(const Spectrum& spectrum, const EncodedArrays& arrays);
    void writeChromatogram(const Chromatogram& chromatogram);
    void writeChromatogram(const Chromatogram& chromatogram, const EncodedArrays& arrays);

    // Ends the lists, writes the index and the checksum and puts the file in place
    // (replacing an existing one only with `overwrite`). std::logic_error when the counts
    // the plan gave were not met; write_error for failures of the file.
    void close();

    std::size_t spectraWritten() const;
    std::size_t chromatogramsWritten() const;
    const WriterOptions& options() const;
    const std::string& path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
