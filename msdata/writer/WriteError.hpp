// The failures of writing a file, apart from those of the input it is written from.
#pragma once
#include <stdexcept>
#include <string>

namespace kavro {
namespace msdata {

// The output cannot be made, written or put in place: a directory that cannot be written,
// a full disk, an output that exists (and may not be replaced) or that is the input
// itself. what() names the output file and the cause.
class write_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace msdata
}  // namespace kavro
