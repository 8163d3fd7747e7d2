// The in-memory form of one mass-spectrometry data file: header lists and one run whose
// spectra and chromatograms are reached through list interfaces. Including this header
// gives the whole document model.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cv/CV.hpp"
#include "msdata/model/Chromatogram.hpp"
#include "msdata/model/ChromatogramList.hpp"
#include "msdata/model/Description.hpp"
#include "msdata/model/Instrument.hpp"
#include "msdata/model/Precursor.hpp"
#include "msdata/model/ReadRecord.hpp"
#include "msdata/model/Scan.hpp"
#include "msdata/model/Spectrum.hpp"
#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace msdata {

struct Run : public ParamContainer {
    std::string id;
    InstrumentConfigurationPtr defaultInstrumentConfigurationPtr;
    SamplePtr samplePtr;
    std::string startTimeStamp;
    SourceFilePtr defaultSourceFilePtr;
    SpectrumListPtr spectrumListPtr;
    ChromatogramListPtr chromatogramListPtr;
};

class MSData {
public:
    std::string accession;
    std::string id;
    std::vector<CV> cvs;
    FileDescription fileDescription;
    std::vector<ParamGroupPtr> paramGroupPtrs;
    std::vector<SamplePtr> samplePtrs;
    std::vector<SoftwarePtr> softwarePtrs;
    std::vector<ScanSettingsPtr> scanSettingsPtrs;
    std::vector<InstrumentConfigurationPtr> instrumentConfigurationPtrs;
    std::vector<DataProcessingPtr> dataProcessingPtrs;
    Run run;
    // What the reader read and what it added to the header (set by the readers).
    ReadRecord readRecord;

    MSData() = default;
    MSData(const MSData&) = default;
    MSData(MSData&&) = default;
    MSData& operator=(const MSData&) = default;
    MSData& operator=(MSData&&) = default;
    virtual ~MSData() = default;

    // Schema version of the document; "1.1.0" until a reader sets it.
    const std::string& version() const { return version_; }
    void setVersion(const std::string& version) { version_ = version; }

private:
    std::string version_ = "1.1.0";
};
typedef std::shared_ptr<MSData> MSDataPtr;

// The document's default native-id format: the term under native spectrum identifier
// format of the run's default source file (else the first source file); failing that,
// scan-number-only for documents of version 1.0.x, else CVID_Unknown.
cv::CVID nativeIdFormat(const MSData& msd);

}  // namespace msdata
}  // namespace kavro
