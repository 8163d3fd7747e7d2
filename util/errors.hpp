// The kinds of failure a file can cause, told apart by class so that callers (the JNI
// layer above all) never read a message to decide what happened. Each keeps the text it
// was made with as what(). Every failure a reader finds in a file is one of these kinds;
// besides them the readers raise std::out_of_range for a position outside a list,
// std::bad_alloc or std::length_error when memory runs out, boost::bad_lexical_cast for
// a number in the file that does not convert, boost::iostreams::zlib_error for
// compressed peak data zlib refuses, and std::invalid_argument or std::logic_error for a
// caller's (or the library's own) misuse, never caused by a file.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kavro {
namespace util {

// The file is missing, cannot be opened, or is not a regular file (a FIFO, device or
// socket, which is never opened). reason() says which, for callers that tell it in words
// of their own; Reason::Other where the failure is none of the named ones.
class file_not_readable_error : public std::runtime_error {
public:
    enum class Reason {
        Other,         // the open failed otherwise
        NoName,        // the name is empty
        Missing,       // nothing exists at the name (or its status cannot be had)
        Directory,     // the name is a directory's
        NoPermission,  // the process may not read it
        NotRegular,    // a FIFO, device or socket
        NulInName      // the name holds a NUL character: cut there it would name another file
    };
    explicit file_not_readable_error(const std::string& what, Reason reason = Reason::Other)
        : std::runtime_error(what), reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The file can be read, but is in no format the chosen reader (or any reader) takes.
class unsupported_format_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's content is damaged or breaks its format. offset() is the byte offset in the
// file where the fault was found (the start of the tag, text, line or element that holds
// it), -1 when that is not known (a codec given text alone, a stream without positions).
// what() is the text alone: the offset is never added to it.
class malformed_data_error : public std::runtime_error {
public:
    explicit malformed_data_error(const std::string& what, std::int64_t offset = -1)
        : std::runtime_error(what), offset_(offset) {}

    std::int64_t offset() const { return offset_; }

private:
    std::int64_t offset_;
};

// A data array whose data do not decode, by what is wrong with it (for a report's code);
// its message and offset as any malformed_data_error's.
class array_data_error : public malformed_data_error {
public:
    enum class Fault {
        Length,         // the values found differ from the length the array declares
        EncodedLength,  // the text differs from the length the array declares for it
        Base64,         // the text is no base64
        Type,           // the data type or compression is missing or unknown
        Decode          // the bytes do not decode (MS-Numpress, zstd, byte count, dictionary)
    };
    array_data_error(Fault fault, const std::string& what, std::int64_t offset = -1)
        : malformed_data_error(what, offset), fault_(fault) {}

    Fault fault() const { return fault_; }

private:
    Fault fault_;
};

}  // namespace util
}  // namespace kavro
