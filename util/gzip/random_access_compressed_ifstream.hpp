// Input stream over a data file that reads a plain file unchanged and a gzip file as
// its decompressed content, with seekg/tellg in decompressed coordinates.
//
// A file whose first two bytes are 0x1F 0x8B is read through a
// random_access_compressed_streambuf (every gzip member); anything else, including
// empty and one-byte files, goes through a standard binary file buffer. A file that
// cannot be opened, or that is neither a regular file nor a directory (see
// isSpecialFile), leaves the stream failed.
//
// A gzip stream has badbit in its exceptions(): the failures its buffer raises (damaged
// data, a file that ends early; see random_access_compressed_streambuf) reach the
// caller of any read or seek as they were raised, message and all, instead of leaving
// a bad stream behind.
//
// Readers do not ask the stream what it is: they read it through an InputSource
// (input_source.hpp), which answers for it.
//
// Total (decompressed) size: seekg(0, std::ios_base::end) then tellg(). For a plain
// file this is a single lseek. For a gzip file the first seek from the end decodes
// from the last checkpoint that reading has recorded to the end, once (about the cost
// of reading the file once when nothing has been read yet); later size queries are
// free, and checkpoints recorded on the way serve later seeks.
#pragma once
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "util/gzip/gzip_index_options.hpp"

namespace kavro {
namespace util {

class positional_file_streambuf;
class random_access_compressed_streambuf;

// True when `path` names something that is neither a regular file nor a directory (a
// FIFO, a device, a socket): opening it may block and reading it may never end. Decided
// by stat(), without opening; false when the path does not exist.
bool isSpecialFile(const char* path);

class random_access_compressed_ifstream : public std::istream {
public:
    enum CompressionType { CompressionType_None = 0, CompressionType_GZIP = 1 };

    // A gzip file is read with the default options (gzip_index_options()).
    explicit random_access_compressed_ifstream(const char* filename);
    explicit random_access_compressed_ifstream(const std::string& filename);
    // A gzip file is read as options.readAhead says. The stream keeps no saved index: a
    // gzip InputSource does (openInputSource), over the stream's buffer.
    random_access_compressed_ifstream(const char* filename, const gzip_index_options& options);
    ~random_access_compressed_ifstream() override;

    random_access_compressed_ifstream(const random_access_compressed_ifstream&) = delete;
    random_access_compressed_ifstream& operator=(const random_access_compressed_ifstream&) = delete;

    // CompressionType_GZIP when the file starts with the gzip magic bytes.
    CompressionType compressionType() const { return compressionType_; }

    // The gzip file's buffer; null for a plain file.
    random_access_compressed_streambuf* gzipBuffer() const { return gzip_.get(); }
    // The plain file's buffer; null for a gzip file.
    positional_file_streambuf* plainBuffer() const { return plain_.get(); }

    // A stream over the same open file (even when its name now leads elsewhere), for
    // another thread, starting at offset 0, that reads at positions of its own (a gzip one
    // with the checkpoints this one has recorded so far, and its failure, if any). Safe to
    // call while this stream is read in another thread. Null when this stream has no open
    // file, or memory runs out.
    std::unique_ptr<random_access_compressed_ifstream> sibling() const;

private:
    random_access_compressed_ifstream(std::unique_ptr<positional_file_streambuf> plain,
                                      std::unique_ptr<random_access_compressed_streambuf> gzip);
    // Takes `gzip` as the buffer.
    void useGzip(std::unique_ptr<random_access_compressed_streambuf> gzip);

    std::unique_ptr<positional_file_streambuf> plain_;          // a plain file's buffer
    std::unique_ptr<random_access_compressed_streambuf> gzip_;  // or a gzip file's
    CompressionType compressionType_ = CompressionType_None;
};

}  // namespace util
}  // namespace kavro
