#include "msdata/MSDataFile.hpp"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "msdata/DefaultReaderList.hpp"
#include "util/SHA1Calculator.hpp"
#include "util/errors.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"  // gzip_data_error

namespace kavro {
namespace msdata {

MSDataFile::MSDataFile(const std::string& filename, const Reader* reader, bool calculateSourceFileChecksums)
    : MSDataFile(filename, util::gzip_index_options(), reader, calculateSourceFileChecksums) {}

MSDataFile::MSDataFile(const std::string& filename, const util::gzip_index_options& options, const Reader* reader,
                       bool calculateSourceFileChecksums) {
    try {
        const FileSource file = FileSource::open(filename, options);
        readFile(file, *this, reader ? *reader : *defaultReaderList());
    } catch (const util::gzip_data_error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const util::file_not_readable_error&) {
        throw;  // nothing was read to check
    } catch (const std::exception&) {
        // Garbage from damaged gzip data can make a file look unsupported or malformed
        // before the damage shows: that damage is the error to report.
        std::error_code ec;
        if (std::filesystem::is_regular_file(filename, ec)) {
            // Without a saved index: the check is a pass through the data themselves.
            const auto source = util::openInputSource(filename, util::gzip_index_options());
            if (source) source->checkContent();
        }
        throw;
    }
    if (calculateSourceFileChecksums) calculateSourceFileChecksum(*this);
}

void readFile(const FileSource& file, MSData& msd, const Reader& reader) {
    const Reader* chosen = reader.readerFor(file.head());
    if (!chosen) throw util::unsupported_format_error("[MSDataFile::readFile()] Unsupported file format.");
    chosen->read(file, msd);
}

void calculateSourceFileChecksum(MSData& msd) {
    if (msd.fileDescription.sourceFilePtrs.empty()) return;
    SourceFilePtr sf = msd.fileDescription.sourceFilePtrs.back();
    if (!sf || sf->hasCVParam(cv::MS_SHA_1)) return;
    if (sf->location.compare(0, 7, "file://") != 0) return;
    std::filesystem::path path = std::filesystem::path(sf->location.substr(7)) / sf->name;
    sf->cvParams.push_back(CVParam(cv::MS_SHA_1, util::SHA1Calculator::digestOfFile(path.string())));
}

}  // namespace msdata
}  // namespace kavro
