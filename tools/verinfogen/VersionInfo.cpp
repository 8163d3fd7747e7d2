#include "VersionInfo.hpp"

#include <cstdarg>
#include <cstdio>

namespace verinfogen {

namespace {

// printf-style formatting into a buffer of kTextBufferSize bytes (truncating).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatText(const char* format, ...) {
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buffer);
}

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const char* const kGeneratedWarning =
    "THIS IS A GENERATED FILE, DO NOT EDIT OR PLACE UNDER REVISION CONTROL\n";

}  // namespace

VersionTexts makeVersionTexts(const std::tm& local) {
    VersionTexts t;
    t.version = formatText("v%d.%d %s rev %d", kMajorVersion, kMinorVersion, kReleaseCodeName,
                           kRevision);
    t.versionNoSpaces = t.version;
    for (char& c : t.versionNoSpaces)
        if (!isAsciiAlnum(c)) c = '_';
    t.buildStamp = formatText("%04d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                              local.tm_mday, local.tm_hour, local.tm_min);
    t.buildText = formatText("Build %s (%s)", t.buildStamp.c_str(), kToolchainTag);
    t.fullVersion = formatText("%s %s, %s", kShortProductName, t.version.c_str(),
                               t.buildText.c_str());
    return t;
}

std::vector<GeneratedFile> generatedFiles(const VersionTexts& t, std::time_t buildTime) {
    std::vector<GeneratedFile> files;

    std::string source = std::string("// ") + kGeneratedWarning;
    source += "#include \"common/ZeltVersion.h\"\n";
    source += "const char *szZeltVersionInfo=\"" + t.fullVersion + "\";\n";
    // The whole 64-bit value: a 32-bit cut would turn builds after January 2038 into
    // dates before 1970.
    source += "const time_t globZeltBuildTime = " +
              std::to_string(static_cast<long long>(buildTime)) + ";\n";
    files.push_back({"ZeltVersionInfo.cpp", std::move(source)});

    std::string perl = std::string("# ") + kGeneratedWarning;
    perl += "sub getZeltVersionInfo {\n  my $versionInfo = \"" + t.fullVersion +
            "\";\n  return $versionInfo;\n}\n";
    perl +=
        "sub get_zelt_hostname {\n my $hostname = `zelt_hostname`;\n  if (\"\" eq $hostname) {\n"
        "    $hostname=\"localhost\";\n  }\n  return $hostname;\n}\n";
    perl +=
        "1; # required so that file can be correctly included in another script\n"
        "   #- gives a 'true' response when loaded \n";
    files.push_back({"ZeltVersionInfo.pl", std::move(perl)});

    std::string nsh = std::string("; ") + kGeneratedWarning;
    nsh += std::string("!define PRODUCT_FULLNAME \"") + kFullProductName + "\"\n";
    nsh += std::string("!define PRODUCT_NAME \"") + kShortProductName + "\"\n";
    nsh += "!define PRODUCT_VERSION \"" + t.version + "\"\n";
    nsh += "!define PRODUCT_VERSION_NOSPACES \"" + t.versionNoSpaces + "\"\n";
    nsh += "!define PRODUCT_MAJOR_VERSION_NUMBER \"" + std::to_string(kMajorVersion) + "\"\n";
    nsh += "!define PRODUCT_MINOR_VERSION_NUMBER \"" + std::to_string(kMinorVersion) + "\"\n";
    nsh += "!define PRODUCT_REV_VERSION_NUMBER \"" + std::to_string(kRevision) + "\"\n";
    nsh += "!define PRODUCT_BUILD_NUMBER \"" + t.buildText + "\"\n";
    files.push_back({"ZeltVersionInfo.nsh", std::move(nsh)});

    return files;
}

int writeGeneratedFiles(const std::vector<GeneratedFile>& files) {
    for (const GeneratedFile& f : files) {
        std::FILE* out = std::fopen(f.name, "w");
        if (!out) {
            std::fprintf(stderr, "can't open %s in mode %s\n", f.name, "w");
            return 1;
        }
        std::fwrite(f.content.data(), 1, f.content.size(), out);
        std::fclose(out);
    }
    return 0;
}

}  // namespace verinfogen
