// The arguments of the convert command, the same for every front end (the Java and
// Python commands hand theirs over): IN OUT and options.
#pragma once
#include <string>
#include <vector>

#include "convert/Convert.hpp"

namespace kavro {
namespace convert {

struct ConvertCommand {
    std::string input;
    std::string output;
    ConvertOptions options;  // progress left null
};

// The options, one per line, for a usage message.
const char* convertUsage();

// Reads `args` (IN, OUT and options in any order):
//   --compression NAME    none, zlib (default), zstd, zstd-shuffle, zstd-dict, numpress, numpress-zstd
//   --float 32|64         floating-point values in that width (default: as held, losslessly)
//   --gzip                one gzip stream;  --indexed-gzip  a gzip member per spectrum
//   --ms-level L[,L...]   --rt FROM-TO (seconds; either end may be left out)
//   --index FROM-TO       positions, from 0   --scans N[,N-M...]   --id ID (repeatable)
//   --force               replace an existing output
// Throws std::invalid_argument naming the argument at fault.
ConvertCommand parseConvertArguments(const std::vector<std::string>& args);

// The writer options of the same arguments alone (--compression, --float, --gzip,
// --indexed-gzip, --force), for a writer of the Java or Python API. Throws
// std::invalid_argument for any other argument.
msdata::WriterOptions parseWriterOptions(const std::vector<std::string>& args);

}  // namespace convert
}  // namespace kavro
