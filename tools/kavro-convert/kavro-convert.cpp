// kavro-convert: a file of any format kavro reads written as indexed mzML, for scripts
// and benchmarks (the Java and Python commands take the same arguments). Prints what it
// wrote; a failure goes to stderr with exit status 1, a bad argument with status 2.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/ConvertArguments.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    kavro::convert::ConvertCommand command;
    try {
        command = kavro::convert::parseConvertArguments(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "kavro-convert: %s\nusage: kavro-convert %s\n", e.what(), kavro::convert::convertUsage());
        return 2;
    }
    try {
        const kavro::convert::ConvertResult r = kavro::convert::convertFile(command.input, command.output, command.options);
        std::printf("%s: %zu of %zu spectra, %zu chromatograms\n", command.output.c_str(), r.spectraWritten,
                    r.spectraRead, r.chromatograms);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavro-convert: %s\n", e.what());
        return 1;
    }
    return 0;
}
