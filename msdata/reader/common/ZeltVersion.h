// The suite's version stamp. Both constants are defined in ZeltVersionInfo.cpp, which
// verinfogen generates at build time.
#pragma once
#include <ctime>

// Full version text, e.g. "Zelt v4.3 QUILLMARK rev 1, Build 200912141616 (MSVC)".
extern const char* szZeltVersionInfo;
// Build time in seconds since 1970.
extern const time_t globZeltBuildTime;
