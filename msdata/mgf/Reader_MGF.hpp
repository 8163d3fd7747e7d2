// Reader of MGF (Mascot Generic Format) files, recognised by the extension ".mgf" in any
// letter case; the content is not looked at.
#pragma once
#include <string>
#include <vector>

#include "msdata/reader/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_MGF : public Reader {
public:
    std::string recognize(const std::string& filename, const std::string& head) const override;
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const override;
    void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
              const util::gzip_index_options& options) const override;
    const char* typeName() const override { return "Mascot Generic"; }
};

}  // namespace msdata
}  // namespace kavro
