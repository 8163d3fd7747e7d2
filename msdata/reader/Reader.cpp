/*
 * Dispatches a file to a format reader. The list's readerFor asks its members in order and takes
 * the first reader one returns, so the member's own readerFor decides. read() throws ReaderFail
 * when nothing accepts. fileExtension takes the suffix of a name's last path component.
 */
#include "msdata/reader/Reader.hpp"

#include <filesystem>

namespace kavro {
namespace msdata {

ReaderFail::ReaderFail(const std::string& reason)
    : util::unsupported_format_error("[ReaderFail] " + reason), reason_(reason) {}

const std::string& ReaderFail::reason() const { return reason_; }

const Reader* ReaderList::readerFor(const FileHead& file) const {
    // Each member's own readerFor is called, not accepts, so a nested ReaderList answers with its
    // inner member that accepts the file, never with itself.
    for (const ReaderPtr& reader : readers_)
        if (const Reader* chosen = reader->readerFor(file)) return chosen;
    return nullptr;
}

void ReaderList::read(const FileSource& file, MSData& result) const {
    const Reader* chosen = readerFor(file.head());
    if (!chosen) throw ReaderFail(" don't know how to read " + file.filename());
    chosen->read(file, result);
}

std::string fileExtension(const std::string& filename) {
    // Only the last path component is searched, so a dot in a directory name counts for nothing:
    // "dir.v2/run" gives "".
    std::string name = std::filesystem::path(filename).filename().string();
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace msdata
}  // namespace kavro
