// The kinds of failure a file can cause, told apart by class so that callers (the JNI
// layer above all) never read a message to decide what happened. Each keeps the text it
// was made with as what(). A failure of none of these kinds keeps its own class:
// std::out_of_range for a position outside a list, std::bad_alloc or std::length_error
// when memory runs out, std::runtime_error (or another standard class) for anything a
// reader finds wrong in a file that it has not typed, which callers take as malformed
// data.
#pragma once
#include <stdexcept>

namespace kavro {
namespace util {

// The file is missing, cannot be opened, or is not a regular file (a FIFO, device or
// socket, which is never opened).
class file_not_readable_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file can be read, but is in no format the chosen reader (or any reader) takes.
class unsupported_format_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's content is damaged or breaks its format.
class malformed_data_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace util
}  // namespace kavro
