// What choosing a reader for a file looks at: its name, its head (the first bytes of its
// content) with the root element the head names, and whether the content is compressed.
#pragma once
#include <string>

namespace kavro {
namespace msdata {

struct FileHead {
    // Finds the root element of head once (GetXMLRootElement).
    FileHead(std::string filename, std::string head, bool compressed);

    std::string filename;
    std::string bytes;        // the first bytes of the content, decompressed
    std::string root;         // the root element the bytes name; empty when they name none
    bool compressed = false;  // the content is gzip data
};

}  // namespace msdata
}  // namespace kavro
