// Provenance every reader records in the documents it fills: the source file, the
// vocabularies, this library's software entry, the conversion's data processing and
// the run id.
#pragma once
#include <optional>
#include <string>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

// In order: appendSourceFile; cvs = standardCVList(); librarySoftware; a data processing
// "kavro_Reader_conversion" (one method, order 0, that software, MS_Conversion_to_mzML)
// given to the spectrum and chromatogram lists when they derive from the list base
// classes; and, when the document's id or the run's id is empty, both set to the file's
// base name (last path component up to its last "."; run1.mzXML.gz -> run1.mzXML).
// The source file, and the software when it was appended, are noted in msd.readRecord.
void addReaderMetadata(const std::string& filename, MSData& msd);

// Appends a source file with id = name = the last path component of filename and
// location "file://" + the absolute directory part ("file://." for a bare name). A
// relative directory is completed against the working directory of the process as it
// was at the first completion.
SourceFilePtr appendSourceFile(const std::string& filename, MSData& msd);

// This library's software entry of the document: the first one carrying MS_kavro with
// the library's version text, else a new one ("kavro_" + version, MS_kavro, version)
// appended to the software list.
SoftwarePtr librarySoftware(MSData& msd);

// Notes in msd.readRecord the format the reader read: name, version, indexed, and the
// compression of source ("gzip" when its end is costly, "self-indexed gzip" when
// readsMemberTable and the source has a member table, else "none").
void recordReadFormat(MSData& msd, const util::InputSource& source, const std::string& format,
                      const std::string& version, std::optional<bool> indexed, bool readsMemberTable);

}  // namespace msdata
}  // namespace kavro
