// Reader of mzXML files, recognised by the root element of the file's head.
#pragma once
#include <string>
#include <vector>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_mzXML : public Reader {
public:
    // "mzXML" when the head's root element is "mzXML" or "msRun".
    std::string recognize(const std::string& filename, const std::string& head) const override;
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const override;
    void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
              const util::gzip_index_options& options) const override;
    const char* typeName() const override { return "mzXML"; }
};

}  // namespace msdata
}  // namespace kavro
