// Reader of Bruker Data Exchange (BTDX) files, recognised by the root element "root" of
// the file's head.
#pragma once
#include <string>
#include <vector>

#include "msdata/Reader.hpp"

namespace kavro {
namespace msdata {

class Reader_BTDX : public Reader {
public:
    // "Bruker Data Exchange" when the head's root element is "root".
    std::string recognize(const std::string& filename, const std::string& head) const override;
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results) const override;
    void read(const std::string& filename, const std::string& head, MSData& result,
              int runIndex = 0) const override;
    const char* typeName() const override { return "Bruker Data Exchange"; }
};

}  // namespace msdata
}  // namespace kavro
