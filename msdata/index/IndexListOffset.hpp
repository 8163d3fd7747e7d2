// The trailing index of an indexedmzML document: finding the indexList from the
// indexListOffset element in the last 512 bytes of the stream.
#pragma once
#include <cstdint>
#include <istream>
#include <string>

namespace kavro {
namespace msdata {
namespace IO {

// Reads the indexListOffset element found in the last 512 bytes of is and seeks is to
// the offset it names, ready for a parse of the indexList. listName ("SpectrumList_mzML")
// and offsetHandlerName ("HandlerIndexOffset") make the messages. Throws
// util::malformed_data_error "listName::readIndex()] <indexListOffset> not found." (no
// opening bracket), "... Error seeking to <indexListOffset>.", "... Error parsing
// <indexListOffset>." (offset 0), "[listName::readIndex()] Error seeking to <index>."
// and "[listName::offsetHandlerName] Unexpected element name: " + name; a non-numeric
// offset throws boost::bad_lexical_cast. Returns the offset.
std::int64_t seekToIndexList(std::istream& is, const std::string& listName, const std::string& offsetHandlerName);

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
