// Indexed mzML written from a program's values: spectra read from any file with new
// arrays (every term kept), and spectra made from arrays and the usual fields. The
// writer behind the Java and Python writers; values are encoded from the caller's
// buffers without a copy.
#pragma once
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "msdata/writer/MzmlWriter.hpp"
#include "summary/reader/MsFileReader.hpp"

namespace kavro {
namespace convert {

// Values a caller holds: `size` doubles at `data`, not copied; absent when !given.
struct ValuesView {
    const double* data = nullptr;
    std::size_t size = 0;
    bool given = false;
};

// The usual fields of a spectrum made from arrays; each becomes the term mzML states it by.
struct SpectrumFields {
    std::string id;                                                 // empty: "scan=N", N its position + 1
    int msLevel = 1;                                                // MS level (and MS1 or MSn spectrum)
    double retentionTime = std::numeric_limits<double>::quiet_NaN();  // scan start time, seconds; NaN: none
    double precursorMz = std::numeric_limits<double>::quiet_NaN();    // selected ion m/z; NaN: no precursor
    int precursorCharge = 0;                                        // charge state; 0: not stated
    int polarity = 0;                                               // +1 positive, -1 negative, 0 not stated
    int centroid = -1;                                              // 1 centroid, 0 profile, -1 not stated
    struct Term {
        std::string accession;      // "MS:1000512"
        std::string value;
        std::string unitAccession;  // empty: no unit
    };
    std::vector<Term> terms;  // further terms of the spectrum
};

class ArrayWriter {
public:
    // Writes to `path` (MzmlWriter: a temporary file until finish()). The header is that of
    // `source` when given, with an entry for its file `sourcePath` (format, id format,
    // SHA-1), else one of the writer's own. Throws what MzmlWriter throws, and
    // util::file_not_readable_error when the source's file cannot be hashed.
    ArrayWriter(const std::string& path, const msdata::WriterOptions& options, const summary::MsFileReader* source,
                const std::string& sourcePath);
    // Without finish(), nothing is left under the path.
    ~ArrayWriter();
    ArrayWriter(const ArrayWriter&) = delete;
    ArrayWriter& operator=(const ArrayWriter&) = delete;

    // Spectrum `index` of `from` with every term, scan, precursor and product it holds;
    // its m/z and intensity arrays replaced by the values given (the two must then be as
    // long as each other), its other arrays kept when they are as long as the new m/z
    // array and dropped otherwise, and the total ion current, base peak and observed m/z
    // range it states made those of the new values. Throws std::invalid_argument for
    // arrays of different lengths, std::out_of_range beyond `from`, what reading throws.
    void writeFrom(const summary::MsFileReader& from, std::size_t index, ValuesView mz, ValuesView intensity);
    // A new spectrum: the fields' terms, the total ion current, base peak and observed m/z
    // range of the values, and the two arrays. std::invalid_argument for arrays of
    // different lengths or an accession the vocabulary does not know.
    void writeNew(const SpectrumFields& fields, ValuesView mz, ValuesView intensity);
    // Every chromatogram of `from`, after the spectra.
    void writeChromatograms(const summary::MsFileReader& from);
    // Writes the index and checksum and puts the file in place.
    void finish();

    std::size_t spectraWritten() const;
    const std::string& path() const;

private:
    void write(msdata::Spectrum& s, const std::vector<const ValuesView*>& views);

    std::unique_ptr<msdata::MzmlWriter> writer_;
    msdata::EncodeScratch scratch_;
    msdata::EncodedArrays arrays_;
};

}  // namespace convert
}  // namespace kavro
