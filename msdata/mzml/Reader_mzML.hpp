// Reader of mzML files, plain or wrapped in indexedmzML, recognised by the root element
// of the file's head.
#pragma once
#include <string>
#include <vector>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_mzML : public Reader {
public:
    // imaging: the header is read as an imzML document's (Serializer_mzML::Config).
    explicit Reader_mzML(bool imaging = false) : imaging_(imaging) {}
    // "mzML" when the head's root element is "indexedmzML" or "mzML".
    std::string recognize(const std::string& filename, const std::string& head) const override;
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const override;
    void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
              const util::gzip_index_options& options) const override;
    const char* typeName() const override { return "mzML"; }

private:
    bool imaging_;
};

}  // namespace msdata
}  // namespace kavro
