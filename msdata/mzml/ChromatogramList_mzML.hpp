// Chromatogram list over an mzML document: keeps the open stream and an index of byte
// offsets built at creation, and parses one chromatogram element per request.
//
// The index comes from the chromatogram index of an indexedmzML document's trailing
// index when that can be read (a trailing index without one gives an empty list), else
// from one scan up to the end of the chromatogram list (or of the document when there is
// none). A read that lands on the wrong element rebuilds the index by scanning and reads
// once more; an error inside the right chromatogram reaches the caller without a rescan.
#pragma once
#include <istream>
#include <memory>

#include "msdata/model/MSData.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class ChromatogramList_mzML : public ChromatogramListBase {
public:
    // A list over source, which it shares with the caller; nothing is read here, the index
    // is built when first asked. indexed: the document is an indexedmzML whose trailing
    // index may be used. msd is the document the chromatograms' references are resolved
    // against; it must outlive the list. Throws "[ChromatogramList_mzML::create()] Bad
    // istream." as std::invalid_argument when source is null, util::malformed_data_error
    // when its stream has failed; the first use throws boost::bad_lexical_cast when the
    // trailing index holds an offset that is not a number.
    static ChromatogramListPtr create(std::shared_ptr<util::InputSource> source, const MSData& msd, bool indexed);
};

}  // namespace msdata
}  // namespace kavro
