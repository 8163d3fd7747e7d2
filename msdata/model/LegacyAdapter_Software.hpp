// Writes a software's name, version and type, given as free texts, into a Software and
// the document's data-processing list.
#pragma once
#include <memory>
#include <string>

#include "data/CVTranslator.hpp"
#include "msdata/model/MSData.hpp"

namespace kavro {
namespace msdata {

class LegacyAdapter_Software {
public:
    // Shares software and the translator's map; refers to msd, which must outlive the
    // adapter.
    // Throws std::invalid_argument "[LegacyAdapter_Software] Null SoftwarePtr." for null.
    LegacyAdapter_Software(SoftwarePtr software, MSData& msd, const data::CVTranslator& cvTranslator);

    // A known name replaces every parameter of the software by its term; an unknown one
    // goes to the user parameter "name" of the software's processing method.
    void name(const std::string& text);
    void version(const std::string& text);
    // Stored as the user parameter "type" of the software's processing method.
    void type(const std::string& text);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
