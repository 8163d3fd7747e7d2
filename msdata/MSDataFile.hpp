// An MSData document filled from a file, and the steps of opening one: reading the
// file's head and choosing the reader that recognises it.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "msdata/model/MSData.hpp"
#include "msdata/reader/Reader.hpp"  // also processFile
#include "util/gzip_index_options.hpp"

namespace kavro {
namespace msdata {

class MSDataFile : public MSData {
public:
    // Reads filename with reader, or with the shared default reader list when reader is
    // null. With calculateSourceFileChecksums the last source-file entry gets the file's
    // SHA-1. Throws what processFile, readFile and the reader throw; when that is
    // anything but std::bad_alloc for a gzip file whose data are damaged or cut, the
    // util::gzip_data_error of the damage instead (garbage may break a parse first).
    // A gzip file is read with the default options (util::gzip_index_options()).
    explicit MSDataFile(const std::string& filename, const Reader* reader = nullptr,
                        bool calculateSourceFileChecksums = false);
    // The same, with a gzip file read as `options` say (a directory for its saved index,
    // say): the reader passes them on to the source it opens for the document.
    MSDataFile(const std::string& filename, const util::gzip_index_options& options, const Reader* reader = nullptr,
               bool calculateSourceFileChecksums = false);
};
typedef std::shared_ptr<MSDataFile> MSDataFilePtr;

// Lets reader fill msd from filename (run 0), a gzip file read as `options` say. Throws
// util::unsupported_format_error "[MSDataFile::readFile()] Unsupported file format." when
// reader does not recognise it.
void readFile(const std::string& filename, MSData& msd, const Reader& reader, const std::string& head,
              const util::gzip_index_options& options);

// Adds the cvParam MS_SHA_1 with the SHA-1 of the file to the last source-file entry,
// unless it has one already or its location does not begin with "file://". Nothing
// happens when the document has no source file.
void calculateSourceFileChecksum(MSData& msd);

}  // namespace msdata
}  // namespace kavro
