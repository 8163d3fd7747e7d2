// What a reader read a document from (its format as read, beside the source-file format
// the document states) and what it added to the header that the file does not state.
#pragma once
#include <optional>
#include <string>

#include "msdata/model/Description.hpp"

namespace kavro {
namespace msdata {

// Compression texts of ReadRecord::compression.
inline constexpr const char* kCompressionNone = "none";
inline constexpr const char* kCompressionGzip = "gzip";
inline constexpr const char* kCompressionSelfIndexedGzip = "self-indexed gzip";  // read through its member table

struct ReadRecord {
    std::string format;           // "mzML", "mzXML", "MGF", "BTDX"; empty when no reader filled the document
    std::string version;          // the schema version the file was read as ("1.1.0", "3.2"); empty when none
    std::optional<bool> indexed;  // whether the file carries an index of its spectra's offsets (an
                                  // indexedmzML root, an mzXML <indexOffset>); none when that lies
                                  // behind inflating the whole file (the end of a gzip mzXML file)
    std::string compression;      // kCompressionNone, kCompressionGzip or kCompressionSelfIndexedGzip;
                                  // empty when no reader filled the document
    SoftwarePtr software;         // this library's software entry when the reader appended it; null
                                  // when the file states it (or no reader filled the document)
    SourceFilePtr sourceFile;     // the source-file entry the reader appended for the file it read
};

}  // namespace msdata
}  // namespace kavro
