// Reading mzML 1.0 and 1.1 documents into the document model: the header at once, and
// single spectrum and chromatogram elements from a position the caller has sought to.
//
// Faults in the document are util::malformed_data_error with a message naming the handler
// ("[IO::HandlerSpectrum] ...") and the offset of the tag or text that holds them;
// numbers that do not parse are boost::bad_lexical_cast, a schema location whose file
// name is shorter than 4 characters std::out_of_range, and a handler used without the
// object it fills ("... Null spectrum.") std::logic_error. The object being filled keeps
// what was read before the error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace msdata {
namespace IO {

enum SpectrumListFlag {
    IgnoreSpectrumList = 0,  // stop at the spectrumList start tag
    ReadSpectrumList = 1     // read every spectrum into a SpectrumListSimple
};

// The spectrumList start tag at which a header read (IgnoreSpectrumList) stopped.
struct SpectrumListStart {
    bool found = false;                // the read stopped at a spectrumList start tag
    std::int64_t position = -1;        // offset of its '<'
    std::optional<std::size_t> count;  // its count attribute, when that is a whole number
};

// Parses the document from the stream's current position into msd, then resolves the
// document's references. Chromatograms met on the way (a document without spectrum
// list, or with ReadSpectrumList) go into a ChromatogramListSimple. With
// IgnoreSpectrumList and start given, *start describes the spectrumList start tag the
// read stopped at (found stays false when the document has none in its run). With
// imaging (an imzML document), a double quote after a backslash ends a value like any
// other (its writers end Windows folders in a backslash), and scan settings hold
// parameters (the image's size, pixel size and scan pattern).
void read(std::istream& is, MSData& msd, SpectrumListFlag spectrumListFlag = IgnoreSpectrumList,
          SpectrumListStart* start = nullptr, bool imaging = false);

// Parses one spectrum element from the stream's current position. version is 1 for an
// mzML 1.0 document (its element and attribute names), 0 otherwise. Without
// getBinaryData the parse ends at the first binaryDataArray start tag, and true is
// returned: the rest of the element is unread. msd, when given, resolves the references
// of each binary data array before its binary text is decoded, so that a data type held
// in a referenced parameter group counts; the spectrum's own references are left as
// stubs.
bool read(std::istream& is, Spectrum& spectrum, bool getBinaryData = true, int version = 0,
          const MSData* msd = nullptr);

// What a reader of spectrum after spectrum keeps from one read to the next: the handlers
// and the parser's buffers, so that a read allocates little beyond the spectrum it fills.
// One read at a time may use it.
class SpectrumReading {
public:
    SpectrumReading();
    ~SpectrumReading();
    SpectrumReading(const SpectrumReading&) = delete;
    SpectrumReading& operator=(const SpectrumReading&) = delete;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// read(is, spectrum, getBinaryData, version, msd) with what `reading` keeps.
bool read(std::istream& is, Spectrum& spectrum, SpectrumReading& reading, bool getBinaryData = true,
          int version = 0, const MSData* msd = nullptr);

// Parses one chromatogram element from the stream's current position (no document: a
// data type held only in a referenced parameter group is missing).
void read(std::istream& is, Chromatogram& chromatogram, bool getBinaryData = true);

// 1 when the document's version text begins with "1.0", else 0.
int schemaVersion(const MSData& msd);

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
