// Description of one ontology as documents list it.
#pragma once
#include <string>

namespace kavro {
namespace cv {

struct CV {
    std::string id;        // the prefix, "MS"
    std::string URI;       // where the OBO file is published
    std::string fullName;  // "Proteomics Standards Initiative Mass Spectrometry Ontology"
    std::string version;   // "2.30.0"

    bool empty() const { return id.empty() && URI.empty() && fullName.empty() && version.empty(); }
    bool operator==(const CV& o) const {
        return id == o.id && URI == o.URI && fullName == o.fullName && version == o.version;
    }
};

}  // namespace cv
}  // namespace kavro
