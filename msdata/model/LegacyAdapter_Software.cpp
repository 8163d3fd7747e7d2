/*
 * Writes legacy software texts. The version goes into the Software itself, and a name the
 * translator knows becomes a term of the software. An unknown name, and any type, becomes a user
 * parameter of the processing method referring to the software, which is found in or created in
 * the document's data-processing list.
 */
#include "msdata/model/LegacyAdapter_Software.hpp"

#include <algorithm>
#include <stdexcept>

namespace kavro {
namespace msdata {

namespace {

void replaceUserParam(ParamContainer& c, const std::string& name, const std::string& value) {
    auto& v = c.userParams;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const UserParam& p) { return p.name == name; }), v.end());
    // Old values of that name are removed first, so the parameter appears once with the newest
    // value.
    v.emplace_back(name, value);
}

}  // namespace

class LegacyAdapter_Software::Impl {
public:
    Impl(SoftwarePtr software, MSData& msd, const data::CVTranslator& translator)
        : software(software), msd(msd), translator(translator) {}

    SoftwarePtr software;
    MSData& msd;
    const data::CVTranslator translator;  // a handle sharing the caller's map

    // The first processing method referring to the software; created, with a data
    // processing "<id> processing" appended to the document, when there is none.
    ProcessingMethod& processingMethod() {
        for (const DataProcessingPtr& dp : msd.dataProcessingPtrs) {
            if (!dp) continue;
            for (ProcessingMethod& m : dp->processingMethods) {
                // Matching is by pointer identity, not id: another Software object with the same
                // id does not count.
                if (m.softwarePtr == software) return m;
            }
        }
        // The id names the created data processing, so it is checked before anything is appended.
        if (software->id.empty())
            throw std::invalid_argument("[LegacyAdapter_Software::getProcessingMethod()] Software::id not set.");
        auto dp = std::make_shared<DataProcessing>(software->id + " processing");
        dp->processingMethods.emplace_back();
        dp->processingMethods.back().softwarePtr = software;
        msd.dataProcessingPtrs.push_back(dp);
        return dp->processingMethods.back();
    }
};

LegacyAdapter_Software::LegacyAdapter_Software(SoftwarePtr software, MSData& msd,
                                               const data::CVTranslator& cvTranslator) {
    if (!software) throw std::invalid_argument("[LegacyAdapter_Software] Null SoftwarePtr.");
    impl_ = std::make_shared<Impl>(software, msd, cvTranslator);
}

void LegacyAdapter_Software::name(const std::string& text) {
    Software& sw = *impl_->software;
    sw.clear();
    const cv::CVID t = impl_->translator.translate(text);
    // An unknown name leaves the software cleared and puts the text on the processing method,
    // which may append a data processing to the document.
    if (t != cv::CVID_Unknown)
        sw.cvParams.emplace_back(t);
    else
        replaceUserParam(impl_->processingMethod(), "name", text);
}

void LegacyAdapter_Software::version(const std::string& text) { impl_->software->version = text; }

void LegacyAdapter_Software::type(const std::string& text) {
    replaceUserParam(impl_->processingMethod(), "type", text);
}

}  // namespace msdata
}  // namespace kavro
