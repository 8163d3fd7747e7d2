#include "msdata/Reader_BTDX.hpp"

#include <stdexcept>

#include "msdata/XMLRootElement.hpp"

namespace kavro {
namespace msdata {

namespace {

// Builds the document header (there is none in the file), its own provenance included,
// and installs the spectrum list, which keeps is.
void readDocument(const std::string& /*filename*/, const std::shared_ptr<std::istream>& /*is*/, MSData& /*result*/) {
    throw std::runtime_error("[Reader_BTDX::read] reading BTDX is not implemented");
}

}  // namespace

std::string Reader_BTDX::recognize(const std::string& /*filename*/, const std::string& head) const {
    try {
        if (GetXMLRootElement(head) == "root") return typeName();
    } catch (const std::runtime_error&) {
    }
    return std::string();
}

void Reader_BTDX::read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results) const {
    results.push_back(std::make_shared<MSData>());
    read(filename, head, *results.back(), 0);
}

void Reader_BTDX::read(const std::string& filename, const std::string& /*head*/, MSData& result, int runIndex) const {
    if (runIndex != 0) throw ReaderFail("[Reader_BTDX::read] multiple runs not supported");

    std::shared_ptr<std::istream> is = openReaderStream(filename);
    if (!is) throw std::runtime_error("[Reader_BTDX::read] Unable to open file " + filename);

    readDocument(filename, is, result);
}

}  // namespace msdata
}  // namespace kavro
