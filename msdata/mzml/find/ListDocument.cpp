/*
 * Answers what a spectrum finder asks of the document beyond the header read: the spectrumList
 * count, parsed from the stream's start when the header did not find the list, and the cut of a
 * document that ends inside the list.
 */
#include "msdata/mzml/find/ListDocument.hpp"

#include "msdata/index/ListIndex.hpp"
#include "msdata/mzml/Attributes.hpp"

namespace kavro {
namespace msdata {
namespace find {

HandlerSpectrumListCount::Status HandlerSpectrumListCount::startElement(const std::string& name,
                                                                        const Attributes& attributes, stream_offset) {
    if (name != "spectrumList") return Status::Ok;
    listSeen = true;
    count = IO::detail::declaredCount(attributes);
    return Status::Done;
}

std::optional<std::size_t> ListDocument::declaredCount() const {
    if (start.found) return start.count;
    is->clear();
    is->seekg(0);
    HandlerSpectrumListCount declared;
    parseUntilCut(*is, declared);
    // Cleared so that a parse which ran into the end of the stream leaves no failed state for the
    // next reader.
    is->clear();
    return declared.count;
}

ListCut ListDocument::cutAfter(std::size_t found) const {
    ListCut cut;
    cut.found = found;
    cut.declared = declaredCount();
    is->clear();
    is->seekg(0, std::ios_base::end);
    // The end is -1 when the stream cannot seek there.
    cut.end = is->fail() ? -1 : static_cast<std::int64_t>(is->tellg());
    is->clear();
    return cut;
}

}  // namespace find
}  // namespace msdata
}  // namespace kavro
