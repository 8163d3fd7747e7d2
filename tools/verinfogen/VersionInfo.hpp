// Version texts and generated-file contents of verinfogen. Kept apart from main() so
// that the tests can build the texts from a fixed time.
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace verinfogen {

// The suite's product names, version numbers and release code name.
constexpr const char* kShortProductName = "Zelt";
constexpr const char* kFullProductName = "Virelane";
constexpr int kMajorVersion = 4;
constexpr int kMinorVersion = 3;
constexpr int kRevision = 1;
constexpr const char* kReleaseCodeName = "QUILLMARK";
constexpr const char* kToolchainTag = "MSVC";

// Size of the buffer each text is formatted into; longer texts are truncated.
constexpr std::size_t kTextBufferSize = 1024;

// The five texts, built in this order from the constants and the build time.
struct VersionTexts {
    std::string version;           // "v4.3 QUILLMARK rev 1"
    std::string versionNoSpaces;   // version with every non-alphanumeric character as '_'
    std::string buildStamp;        // local time as YYYYMMDDhhmm
    std::string buildText;         // "Build <stamp> (<toolchain>)"
    std::string fullVersion;       // "Zelt <version>, <build text>"
};

// Builds the texts; `local` is the build time as local broken-down time.
VersionTexts makeVersionTexts(const std::tm& local);

// One file to write: its name (relative to the output directory) and whole content.
struct GeneratedFile {
    const char* name;
    std::string content;
};

// The three generated files in the order they are written: the source file compiled
// into the suite's programs, the Perl module and the installer include.
// `buildTime` is the build time in seconds since 1970, written into the source file.
std::vector<GeneratedFile> generatedFiles(const VersionTexts& texts, std::time_t buildTime);

// Writes the files into the current directory, each created or truncated and closed
// before the next is opened. On a file that cannot be opened prints
// "can't open NAME in mode w" to standard error and returns 1 without touching the
// later files; otherwise returns 0. Write errors are ignored.
int writeGeneratedFiles(const std::vector<GeneratedFile>& files);

}  // namespace verinfogen
