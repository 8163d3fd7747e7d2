// The binary half of an imzML run: the .ibd file beside the document, which holds a
// 16-byte UUID and then the arrays at the offsets the document states. Read with pread
// at those offsets alone, so a list and its cursors share one open file without a lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavro {
namespace msdata {
namespace imzml {

typedef std::array<unsigned char, 16> Uuid;

class IbdFile {
public:
    // Opens path for reading. Throws util::file_not_readable_error "[IbdFile] Unable to
    // open file PATH: file not found" (or "not a regular file") when it cannot.
    static std::shared_ptr<const IbdFile> open(const std::string& path);
    ~IbdFile();
    IbdFile(const IbdFile&) = delete;
    IbdFile& operator=(const IbdFile&) = delete;

    const std::string& path() const { return path_; }
    // Size in bytes when opened.
    std::uint64_t size() const { return size_; }
    // Name of the file without its folder, for messages.
    std::string name() const;
    // Reads exactly n bytes at offset into out; false when the file ends before them
    // (it has been cut since it was opened) or the read fails.
    bool read(std::uint64_t offset, std::size_t n, unsigned char* out) const;
    // The first 16 bytes; none when the file is shorter.
    std::optional<Uuid> uuid() const;

private:
    IbdFile(std::string path, int fd, std::uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
    std::string path_;
    int fd_;
    std::uint64_t size_;
};

// The .ibd file beside imzmlPath: the same name with the extension ".ibd" in any case of
// any of its letters (the exact ".ibd" first, then a name differing in case only, as
// writers on case-blind systems leave them). Empty when there is none. The name it
// expects, for a message, is expectedIbdPath(imzmlPath).
std::string findIbdBeside(const std::string& imzmlPath);
std::string expectedIbdPath(const std::string& imzmlPath);

// The UUID of a document's IMS:1000080 value: 32 hex digits, in either case, with or
// without braces and dashes. None when the text is anything else.
std::optional<Uuid> parseUuid(const std::string& text);

// 32 lowercase hex digits.
std::string uuidText(const Uuid& uuid);

}  // namespace imzml
}  // namespace msdata
}  // namespace kavro
