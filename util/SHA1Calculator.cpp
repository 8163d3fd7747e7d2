/*
 * Hashes a file with SHA1 and turns its hex report into 40 lower-case characters, throwing
 * file_not_readable_error when hashing fails.
 */
#include "util/SHA1Calculator.hpp"

#include <cctype>

#include "util/SHA1.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace util {

std::string SHA1Calculator::digestOfFile(const std::string& filename) {
    SHA1 sha1;
    if (!sha1.hashFile(filename.c_str()))
        throw file_not_readable_error("[SHA1Calculator] Error hashing file " + filename);
    sha1.finish();
    std::string report = sha1.report(SHA1::ReportType_Hex);
    std::string digest;
    digest.reserve(40);
    // Blanks between hex pairs are dropped; the unsigned char cast keeps tolower defined for bytes
    // above 127.
    for (char c : report)
        if (c != ' ') digest += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digest;
}

}  // namespace util
}  // namespace kavro
