// SHA-1 checksums of files, as 40 lower-case hexadecimal characters.
#pragma once
#include <string>

namespace kavro {
namespace util {

class SHA1Calculator {
public:
    // Digest of the file's stored bytes (a gzip file's compressed bytes). Files of any
    // size are hashed. Throws file_not_readable_error "[SHA1Calculator] Error hashing file "
    // + filename when the file cannot be opened or yields fewer bytes than its length.
    static std::string digestOfFile(const std::string& filename);
};

}  // namespace util
}  // namespace kavro
