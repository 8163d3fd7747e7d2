// A C++ failure as both bindings report it: its kind, told by its class alone (never by
// its message), its message and the byte offset of the fault. Each binding maps the kinds
// to exception classes of its own; a file that cannot be opened is said in the words the
// bindings' file APIs share (openRefusal).
#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "util/errors.hpp"

namespace kavro {
namespace summary {

// The kinds, first match of this table:
//
//   C++ class                          kind
//   std::bad_alloc, std::length_error  NoMemory
//   std::out_of_range                  Position (a position outside a list)
//   util::file_not_readable_error      NotReadable
//   std::filesystem::filesystem_error  NotReadable
//   util::unsupported_format_error     Unsupported
//   util::malformed_data_error         Malformed (with its offset)
//   boost::bad_lexical_cast            Malformed (a number in the file that does not convert)
//   boost::iostreams::zlib_error       Malformed (compressed peak data zlib refuses)
//   summary::CalledFromProgress        Reentered (a call from a progress listener into its own work)
//   any other std::exception           Library (a fault no file causes)
//   anything else                      Unknown
enum class FailureKind { NoMemory, Position, NotReadable, Unsupported, Malformed, Reentered, Library, Unknown };

struct Failure {
    FailureKind kind = FailureKind::Unknown;
    std::string message;      // what(); "unknown native exception" for a failure that is no std::exception
    std::int64_t offset = -1;  // where in the file the fault lies; -1 when unknown
    util::file_not_readable_error::Reason reason = util::file_not_readable_error::Reason::Other;  // NotReadable's
};

// The failure, sorted by its class.
Failure classify(const std::exception_ptr& failure);

// A file that cannot be opened, in the words of the bindings' file APIs: whether nothing
// is there to open (else it cannot be read), the errno value of the reason and its text.
struct OpenRefusal {
    bool notFound = false;
    int errnoValue = 0;  // 0 for a name that is empty (no errno stands for it)
    const char* text = "";  // "no file name given" (without the name), "no such file", "is a directory",
                            // "permission denied"
};

// The refusal for a failure whose reason has words of its own (an empty name, nothing
// there, a directory, no permission); none for any other failure, which is said by its
// message.
std::optional<OpenRefusal> openRefusal(const Failure& failure);

}  // namespace summary
}  // namespace kavro
