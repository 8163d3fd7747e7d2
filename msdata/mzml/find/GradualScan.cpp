#include "msdata/mzml/find/GradualScan.hpp"

#include "msdata/index/ListIndex.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace find {
namespace gradualscan {

namespace {

// Finds spectrum start tags from wherever a scan stopped before (inside the spectrum
// list, between spectra or inside one): each one met becomes the next entry, and the
// parse stops right after the start tag of entry `wanted`, or at the end of the list.
class HandlerProgress : public Handler {
public:
    bool stopped = false;    // at the start tag of entry `wanted`
    bool listEnded = false;  // at the spectrumList end tag

    HandlerProgress(std::vector<SpectrumIdentity>& entries, std::size_t wanted, bool& namesSourceFile, bool& listSeen)
        : entries_(entries), wanted_(wanted), namesSourceFile_(namesSourceFile), listSeen_(listSeen) {
        autoUnescapeCharacters = false;  // text is not looked at
        outerEndTags = true;
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "spectrumList") listSeen_ = true;
        if (name != "spectrum") return Status::Ok;
        SpectrumIdentity& entry = SpectrumIndex::entryAt(entries_, entries_.size());
        if (attributes.contains("sourceFileRef")) namesSourceFile_ = true;
        SpectrumElement::elementEntry(attributes, entry);
        entry.sourceFilePosition = position;
        if (entries_.size() <= wanted_) return Status::Ok;
        stopped = true;
        return Status::Done;
    }

    Status endElement(const std::string& name, stream_offset) override {
        if (name != "spectrumList") return Status::Ok;
        listEnded = true;
        return Status::Done;
    }

private:
    std::vector<SpectrumIdentity>& entries_;
    const std::size_t wanted_;
    bool& namesSourceFile_;
    bool& listSeen_;  // the spectrumList start tag was met, by this parse or an earlier one
};

}  // namespace

void advance(const ListDocument& doc, Progress& progress, std::size_t wanted) {
    std::istream& is = *doc.is;
    is.clear();
    is.seekg(progress.resume);
    if (is.fail())
        throw util::malformed_data_error("[SpectrumList_mzML::spectrum()] Error seeking to <spectrum>.",
                                         progress.resume);
    HandlerProgress handler(progress.entries, wanted, progress.namesSourceFile, progress.listSeen);
    parseUntilCut(is, handler);
    if (!handler.stopped) {
        progress.ended = true;
        progress.cut = progress.listSeen && !handler.listEnded;
        // A scan to the end of a cut file leaves the stream failed for the next reader.
        is.clear();
        return;
    }
    progress.resume = is.tellg();
}

}  // namespace gradualscan
}  // namespace find
}  // namespace msdata
}  // namespace kavro
