// The check of an imaging run's binary half: the .ibd beside the document, its UUID, the
// arrays' places in it, and the checksum the document states.
#pragma once
#include <string>

#include "summary/check/CheckLog.hpp"

namespace kavro {
namespace summary {

// Checks the .ibd of the imzML document at path, adding to log:
//   ibd-missing         no .ibd beside the document (error)
//   ibd-uuid            its first 16 bytes differ from the document's UUID, or the
//                       document's UUID is no UUID (error)
//   ibd-array           an array beyond the end of the .ibd, inside its UUID, or with
//                       terms that do not read (error, with the spectrum)
//   ibd-overlap         two different arrays share bytes (error, with the later spectrum)
//   ibd-checksum        the .ibd's SHA-1 differs from the document's IMS:1000091 (error);
//                       an MD5 (IMS:1000090) is noted as not compared (info)
// and counting "ibd arrays". A document that does not read is left to the mzML checks.
void checkImzml(const std::string& path, CheckLog& log);

}  // namespace summary
}  // namespace kavro
