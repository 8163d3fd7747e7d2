#include "msdata/reader/ReaderMetadata.hpp"

#include <filesystem>
#include <memory>

#include "cv/CVTermInfo.hpp"
#include "msdata/reader/Version.hpp"

namespace kavro {
namespace msdata {

namespace {

// The working directory as it was when first asked for; later changes do not move it.
const std::filesystem::path& initialDirectory() {
    static const std::filesystem::path dir = std::filesystem::current_path();
    return dir;
}

// Last path component up to, not including, its last "."; the whole component when it
// has no dot.
std::string baseName(const std::string& filename) {
    std::string name = std::filesystem::path(filename).filename().string();
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

SourceFilePtr appendSourceFile(const std::string& filename, MSData& msd) {
    std::filesystem::path path(filename);
    std::string name = path.filename().string();
    std::filesystem::path dir = path.parent_path();
    std::string location = "file://";
    if (dir.empty())
        location += ".";
    else
        location += (dir.is_absolute() ? dir : initialDirectory() / dir).string();
    auto sf = std::make_shared<SourceFile>(name, name, location);
    msd.fileDescription.sourceFilePtrs.push_back(sf);
    return sf;
}

SoftwarePtr librarySoftware(MSData& msd) {
    const std::string version = softwareVersion();
    for (const SoftwarePtr& sw : msd.softwarePtrs)
        if (sw && sw->hasCVParam(cv::MS_kavro) && sw->version == version) return sw;
    auto sw = std::make_shared<Software>("kavro_" + version);
    sw->cvParams.push_back(CVParam(cv::MS_kavro));
    sw->version = version;
    msd.softwarePtrs.push_back(sw);
    return sw;
}

void recordReadFormat(MSData& msd, const util::InputSource& source, const std::string& format,
                      const std::string& version, std::optional<bool> indexed, bool readsMemberTable) {
    ReadRecord& r = msd.readRecord;
    r.format = format;
    r.version = version;
    r.indexed = indexed;
    r.compression = !source.endIsCostly()                            ? kCompressionNone
                    : readsMemberTable && source.memberTable() ? kCompressionSelfIndexedGzip
                                                                     : kCompressionGzip;
}

void addReaderMetadata(const std::string& filename, MSData& msd) {
    msd.readRecord.sourceFile = appendSourceFile(filename, msd);
    msd.cvs = cv::standardCVList();
    const std::size_t softwareBefore = msd.softwarePtrs.size();
    SoftwarePtr sw = librarySoftware(msd);
    // Found in the file's list, it is the file's statement; appended, it is this library's.
    msd.readRecord.software = msd.softwarePtrs.size() > softwareBefore ? sw : nullptr;

    auto dp = std::make_shared<DataProcessing>("kavro_Reader_conversion");
    ProcessingMethod pm;
    pm.order = 0;
    pm.softwarePtr = sw;
    pm.cvParams.push_back(CVParam(cv::MS_Conversion_to_mzML));
    dp->processingMethods.push_back(pm);

    if (auto sl = std::dynamic_pointer_cast<SpectrumListBase>(msd.run.spectrumListPtr))
        sl->setDataProcessingPtr(dp);
    if (auto cl = std::dynamic_pointer_cast<ChromatogramListBase>(msd.run.chromatogramListPtr))
        cl->setDataProcessingPtr(dp);

    // Only a missing id is named after the file: one the file gives is kept.
    if (msd.id.empty()) msd.id = baseName(filename);
    if (msd.run.id.empty()) msd.run.id = baseName(filename);
}

}  // namespace msdata
}  // namespace kavro
