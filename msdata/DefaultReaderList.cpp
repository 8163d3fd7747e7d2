#include "msdata/DefaultReaderList.hpp"

#include "msdata/btdx/Reader_BTDX.hpp"
#include "msdata/imzml/Reader_imzML.hpp"
#include "msdata/mgf/Reader_MGF.hpp"
#include "msdata/mzml/Reader_mzML.hpp"
#include "msdata/mzxml/Reader_mzXML.hpp"

namespace kavro {
namespace msdata {

DefaultReaderList::DefaultReaderList() {
    // Before mzML, which would take the document without its arrays.
    push_back(std::make_shared<Reader_imzML>());
    push_back(std::make_shared<Reader_mzML>());
    push_back(std::make_shared<Reader_mzXML>());
    push_back(std::make_shared<Reader_MGF>());
    push_back(std::make_shared<Reader_BTDX>());
}

const std::shared_ptr<const DefaultReaderList>& defaultReaderList() {
    // Initialised once even when first reached from several threads at a time.
    static const std::shared_ptr<const DefaultReaderList> list = std::make_shared<DefaultReaderList>();
    return list;
}

}  // namespace msdata
}  // namespace kavro
