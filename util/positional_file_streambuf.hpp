// Input stream buffer over a plain file that reads with pread() at positions of its own,
// so that several buffers share one open file (sibling()) and read it from different
// threads at once, each where it stands.
//
// Reads fill a 64 KiB get area; a read of the get area's size or more goes straight to
// the caller's memory. A seek inside the get area moves in it; elsewhere it only notes
// the target, read at the next underflow. A target beyond the end is accepted, and
// reading there yields end of file, as does a read error (a directory, say).
#pragma once
#include <cstdint>
#include <ios>
#include <memory>
#include <streambuf>

namespace kavro {
namespace util {

class positional_file_streambuf : public std::streambuf {
public:
    // Opens `path` for reading. is_open() tells whether that worked.
    explicit positional_file_streambuf(const char* path);
    ~positional_file_streambuf() override;

    positional_file_streambuf(const positional_file_streambuf&) = delete;
    positional_file_streambuf& operator=(const positional_file_streambuf&) = delete;

    bool is_open() const;
    // A new descriptor of the open file (close-on-exec), for a reader of another kind to
    // take over without opening the file again; -1 when this buffer is not open or the
    // system refuses one.
    int duplicateDescriptor() const;
    // A buffer over the same open file, at offset 0, with a get area of its own. Safe to
    // call while this buffer is read in another thread; null when this one is not open.
    std::unique_ptr<positional_file_streambuf> sibling() const;
    // Reads up to n bytes at `at` into dst with pread, leaving the get area alone: for a
    // small look at one place. Returns how many; 0 at the end of the file or on an error.
    // Safe to call while this buffer is read in another thread.
    std::size_t readAt(char* dst, std::size_t n, std::int64_t at) const;
    // Fills of the get area stop at `end` while they start before it (a hint: the reads to
    // come end there, so that bytes past it are not read in advance); -1: full fills.
    void fillUpTo(std::int64_t end) { fillEnd_ = end; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    struct File;
    explicit positional_file_streambuf(std::shared_ptr<const File> file);

    std::shared_ptr<const File> file_;  // closed with the last buffer that reads it
    std::unique_ptr<char[]> buffer_;
    std::int64_t bufferPos_ = 0;  // file offset of eback()
    std::int64_t fillEnd_ = -1;   // where fills stop (fillUpTo()); -1: none
};

}  // namespace util
}  // namespace kavro
