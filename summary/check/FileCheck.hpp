// A check of a whole data file that returns what it found instead of throwing: every
// problem with a stable code, a message, where it lies and how grave it is, and counts of
// what was checked.
//
// An mzML or mzXML file (plain or gzip) is checked in one pass: a second thread reads
// the file, inflates and verifies every gzip member and hashes the content while the
// calling thread parses it (to its end: nothing but comments may follow the root
// element), decodes every peak array, converts every value the readers convert, and
// checks counts, ids, references, the trailing index, a self-indexed gzip member table
// and the stored SHA-1. Memory stays bounded: a few read blocks, one
// spectrum at a time, and per spectrum its id and offset. MGF and BTDX files are checked
// through their readers, spectrum by spectrum (a gzip one's members verified first).
// A problem never stops the check where it can go on; a break of the XML ends the XML
// checks, while the gzip and checksum checks still report.
#pragma once
#include <string>

#include "summary/check/CheckReport.hpp"

namespace kavro {
namespace summary {

// Checks the file at path. Never throws for anything in or about the file (a missing
// file is a report with the problem "file-unreadable"); std::bad_alloc may pass, and
// Cancelled when options.progress is cancelled (no report: its counts would be partial).
// A listener's exception passes through as Progress::poll() lets it.
CheckReport checkFile(const std::string& path, const CheckOptions& options = CheckOptions());

}  // namespace summary
}  // namespace kavro
