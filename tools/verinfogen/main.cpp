// verinfogen [directory]: stamps the suite's version and build time into
// ZeltVersionInfo.cpp, ZeltVersionInfo.pl and ZeltVersionInfo.nsh in the current
// directory, or in the directory named by the first argument (further arguments are
// ignored). Exit status 0 on success, 1 when the directory cannot be entered or a file
// cannot be opened for writing.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "VersionInfo.hpp"

int main(int argc, char** argv) {
    // The build time is fixed once, before anything else happens.
    const std::time_t now = std::time(nullptr);
    std::tm local;
    if (!localtime_r(&now, &local)) std::memset(&local, 0, sizeof local);

    if (argc > 1 && chdir(argv[1]) != 0) {
        std::printf("regenerate_VersionInfo failed to chdir(%s)", argv[1]);
        return 1;
    }

    const verinfogen::VersionTexts texts = verinfogen::makeVersionTexts(local);
    if (verinfogen::writeGeneratedFiles(verinfogen::generatedFiles(texts, now)) != 0) return 1;

    char cwd[verinfogen::kTextBufferSize];
    if (!getcwd(cwd, sizeof cwd)) std::strcpy(cwd, "???");
    std::printf("regenerate_VersionInfo setting new version info string in %s\\ZeltVersionInfo: %s\n",
                cwd, texts.version.c_str());
    return 0;
}
