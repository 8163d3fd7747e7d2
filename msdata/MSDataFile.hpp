// An MSData document filled from a file, and the steps of opening one: the file opened
// once (FileSource), the reader that accepts it chosen once, which reads it.
#pragma once
#include <memory>
#include <string>

#include "msdata/model/MSData.hpp"
#include "msdata/reader/FileSource.hpp"
#include "msdata/reader/Reader.hpp"
#include "util/gzip/gzip_index_options.hpp"

namespace kavro {
namespace msdata {

class MSDataFile : public MSData {
public:
    // Reads filename with reader, or with the shared default reader list when reader is
    // null. With calculateSourceFileChecksums the last source-file entry gets the file's
    // SHA-1. Throws what FileSource::open, readFile and the reader throw; when that is
    // anything but std::bad_alloc for a gzip file whose data are damaged or cut, the
    // util::gzip_data_error of the damage instead (garbage may break a parse first).
    // A gzip file is read with the default options (util::gzip_index_options()).
    explicit MSDataFile(const std::string& filename, const Reader* reader = nullptr,
                        bool calculateSourceFileChecksums = false);
    // The same, with a gzip file read as `options` say (a directory for its saved index,
    // say): the source is opened with them.
    MSDataFile(const std::string& filename, const util::gzip_index_options& options, const Reader* reader = nullptr,
               bool calculateSourceFileChecksums = false);
};
typedef std::shared_ptr<MSDataFile> MSDataFilePtr;

// Lets the reader that `reader` chooses for the file (readerFor its head, asked once) fill msd.
// Throws util::unsupported_format_error "[MSDataFile::readFile()] Unsupported file
// format." when it chooses none.
void readFile(const FileSource& file, MSData& msd, const Reader& reader);

// Adds the cvParam MS_SHA_1 with the SHA-1 of the file to the last source-file entry,
// unless it has one already or its location does not begin with "file://". Nothing
// happens when the document has no source file.
void calculateSourceFileChecksum(MSData& msd);

}  // namespace msdata
}  // namespace kavro
