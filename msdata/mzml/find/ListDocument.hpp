// The document a spectrum finder reads: its source and stream, and what the header read
// found of the spectrumList start tag; with the few questions every index source asks
// of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "minimxml/SAXParser.hpp"
#include "msdata/index/ListCut.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {
namespace find {

struct ListDocument {
    std::shared_ptr<util::InputSource> source;  // the file; is is its stream
    std::shared_ptr<std::istream> is;
    // The spectrumList start tag as the header read found it: the declared count, and
    // where a scan starts. Not found: both come from the stream, read from its start.
    IO::SpectrumListStart start;
    bool endIsCostly = false;  // gzip data: the spectra are found by scanning, as they are read

    // Where a scan of the spectra starts: the spectrumList start tag when the header read
    // found it (no spectrum element stands before it, the header handlers accept none),
    // else the start of the stream.
    std::int64_t scanStart() const { return start.found && start.position >= 0 ? start.position : 0; }
    // The spectrumList count attribute, when the document has one (read from the start of
    // the stream when the header read did not find the list).
    std::optional<std::size_t> declaredCount() const;
    // The cut of a document that ends inside the list after `found` spectra begun.
    ListCut cutAfter(std::size_t found) const;
    // After a failure over gzip data: their damage is the error to report, whatever their
    // garbage broke first (a pass to the end, once; nothing for a plain stream).
    void raiseDamagedGzip() const {
        if (endIsCostly) source->checkContent();
    }
};

// Reads the count attribute of the first spectrumList start tag and stops there: for a
// list whose header read did not stop at one. The count is only a check of the trailing
// index: one absent, negative or no number at all is left unknown.
class HandlerSpectrumListCount : public minimxml::SAXParser::Handler {
public:
    bool listSeen = false;  // the document has a spectrumList element
    std::optional<std::size_t> count;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override;
};

}  // namespace find
}  // namespace msdata
}  // namespace kavro
