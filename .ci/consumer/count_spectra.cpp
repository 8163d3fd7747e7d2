// Prints the spectrum count of a data file, the total ion current of its first spectrum
// and its scan count as the scan-reader adapter gives it: a C++ user's program against an
// installed kavro.
#include <cstdio>
#include <exception>

#include "binding/VaskAdapter.hpp"
#include "msdata/reader/Version.hpp"
#include "summary/reader/MsFileReader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: count_spectra FILE\n");
        return 2;
    }
    try {
        const kavro::summary::MsFileReader file(argv[1]);
        std::printf("%zu spectra", file.spectrumCount());
        if (file.spectrumCount() > 0)
            std::printf(", first TIC %g", file.spectrum(0).totalIonCurrent);
        const kavro::binding::VaskAdapter adapter(argv[1]);
        std::printf(", %zu scans", adapter.scanCount());
        std::printf(" (kavro %s)\n", kavro::msdata::libraryVersion().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "count_spectra: %s\n", e.what());
        return 1;
    }
}
