/*
 * Reads an imzML run: the document through the mzML reader, and the .ibd found beside it, wrapping
 * the spectrum list together with the open .ibd. A missing or unopenable .ibd stops reading before
 * the document is parsed. A UUID mismatch is only recorded for the wrapped list.
 */
#include "msdata/imzml/Reader_imzML.hpp"

#include "msdata/imzml/IbdFile.hpp"
#include "msdata/imzml/SpectrumList_imzML.hpp"
#include "msdata/mzml/Reader_mzML.hpp"

namespace kavro {
namespace msdata {

namespace {

bool hasImzmlExtension(const std::string& filename) {
    std::string ext = fileExtension(filename);
    // The extension is lowered by hand, so ".IMZML" and ".imzML" both match.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".imzml";
}

// Why the .ibd serves nothing, or empty text when it serves.
std::string uuidFault(const MSData& msd, const imzml::IbdFile& ibd) {
    const data::CVParam stated = msd.fileDescription.fileContent.cvParam(cv::IMS_universally_unique_identifier);
    // A document stating no UUID accepts any .ibd.
    if (stated.empty()) return std::string();
    const std::optional<imzml::Uuid> expected = imzml::parseUuid(stated.value);
    if (!expected)
        return "the document's UUID (IMS:1000080) \"" + stated.value + "\" is no UUID, so " + ibd.name() +
               " cannot be told to belong to it";
    const std::optional<imzml::Uuid> found = ibd.uuid();
    if (!found)
        return ibd.name() + " (" + std::to_string(ibd.size()) + " bytes) is too short to hold the UUID " +
               imzml::uuidText(*expected) + " the document states";
    if (*found != *expected)
        return "the UUID of " + ibd.name() + " (" + imzml::uuidText(*found) + ") differs from the document's (" +
               imzml::uuidText(*expected) + ")";
    return std::string();
}

}  // namespace

bool Reader_imzML::accepts(const FileHead& file) const {
    // Compressed input is refused, and the content must still pass the mzML reader's own test.
    return !file.compressed && hasImzmlExtension(file.filename) && Reader_mzML().accepts(file);
}

void Reader_imzML::read(const FileSource& file, MSData& result) const {
    const std::string& filename = file.filename();
    const std::string ibdPath = imzml::findIbdBeside(filename);
    if (ibdPath.empty())
        throw util::file_not_readable_error("[Reader_imzML::read] Unable to open file " +
                                            imzml::expectedIbdPath(filename) + ": file not found (the .ibd of " +
                                            filename + ")");
    std::shared_ptr<const imzml::IbdFile> ibd = imzml::IbdFile::open(ibdPath);
    Reader_mzML(true).read(file, result);

    auto binary = std::make_shared<imzml::Binary>();
    binary->ibd = ibd;
    // The UUID fault is stored rather than thrown here, so read completes even when the .ibd
    // belongs to another document.
    binary->fault = uuidFault(result, *ibd);
    binary->continuous = result.fileDescription.fileContent.hasCVParam(cv::IMS_continuous);
    // A run without a spectrum list is left as it is.
    if (result.run.spectrumListPtr)
        result.run.spectrumListPtr = std::make_shared<imzml::SpectrumList_imzML>(result.run.spectrumListPtr, binary);
    result.readRecord.format = "imzML";
}

}  // namespace msdata
}  // namespace kavro
