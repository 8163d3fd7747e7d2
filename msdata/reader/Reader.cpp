#include "msdata/reader/Reader.hpp"

#include <filesystem>
#include <system_error>

#include "util/random_access_compressed_ifstream.hpp"

namespace kavro {
namespace msdata {

void Reader::readRunIds(const std::string& filename, const std::string& head, std::vector<std::string>& results,
                        const util::gzip_index_options& options) const {
    MSData msd;
    read(filename, head, msd, 0, options);
    results.push_back(msd.id);
}

ReaderFail::ReaderFail(const std::string& reason)
    : util::unsupported_format_error("[ReaderFail] " + reason), reason_(reason) {}

const std::string& ReaderFail::reason() const { return reason_; }

std::string ReaderList::recognize(const std::string& filename, const std::string& head) const {
    for (const ReaderPtr& reader : readers_) {
        std::string type = reader->recognize(filename, head);
        if (!type.empty()) return type;
    }
    return std::string();
}

const Reader& ReaderList::chooseReader(const std::string& filename, const std::string& head) const {
    for (const ReaderPtr& reader : readers_)
        if (!reader->recognize(filename, head).empty()) return *reader;
    throw ReaderFail(" don't know how to read " + filename);
}

void ReaderList::read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
                      const util::gzip_index_options& options) const {
    chooseReader(filename, head).read(filename, head, results, options);
}

void ReaderList::read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
                      const util::gzip_index_options& options) const {
    chooseReader(filename, head).read(filename, head, result, runIndex, options);
}

void ReaderList::readRunIds(const std::string& filename, const std::string& head, std::vector<std::string>& results,
                            const util::gzip_index_options& options) const {
    chooseReader(filename, head).readRunIds(filename, head, results, options);
}

std::string ReaderList::recognize(const std::string& filename) const {
    return recognize(filename, processFile(filename, 512));
}

void ReaderList::read(const std::string& filename, std::vector<MSDataPtr>& results,
                      const util::gzip_index_options& options) const {
    read(filename, processFile(filename, 512), results, options);
}

void ReaderList::read(const std::string& filename, MSData& result, int runIndex,
                      const util::gzip_index_options& options) const {
    read(filename, processFile(filename, 512), result, runIndex, options);
}

void ReaderList::readRunIds(const std::string& filename, std::vector<std::string>& results,
                            const util::gzip_index_options& options) const {
    readRunIds(filename, processFile(filename, 512), results, options);
}

std::string fileExtension(const std::string& filename) {
    std::string name = std::filesystem::path(filename).filename().string();
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string processFile(const std::string& filename, std::size_t length) {
    // The system would take the name up to its first NUL: another file.
    if (filename.find('\0') != std::string::npos)
        throw util::file_not_readable_error("[processFile()] Unable to open file " + filename.substr(0, filename.find('\0')) +
                                            "...: its name holds a NUL character");
    // Checked before any open: opening a FIFO for reading blocks, a device never ends.
    if (util::isSpecialFile(filename.c_str()))
        throw util::file_not_readable_error("[processFile()] Unable to open file " + filename + ": not a regular file");
    if (std::filesystem::is_directory(filename)) return std::string();
    util::random_access_compressed_ifstream is(filename.c_str());
    if (!is) throw util::file_not_readable_error("[processFile()] Unable to open file " + filename);
    std::string head(length, '\0');
    is.read(&head[0], static_cast<std::streamsize>(length));
    return head;
}

std::shared_ptr<util::InputSource> openReaderStream(const std::string& filename,
                                                    const util::gzip_index_options& options) {
    // Null for a name that holds a NUL (cut there it names another file) and a directory,
    // as openInputSource answers, before the name is tested for a special file.
    std::error_code ec;
    if (filename.find('\0') != std::string::npos || std::filesystem::is_directory(filename, ec)) return nullptr;
    if (util::isSpecialFile(filename.c_str()))
        throw util::file_not_readable_error("[openReaderStream()] Unable to open file " + filename + ": not a regular file");
    return util::openInputSource(filename, options);
}

}  // namespace msdata
}  // namespace kavro
