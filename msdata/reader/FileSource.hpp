// A data file opened once for reading: the source its readers parse, and what choosing a
// reader needs (FileHead), read once at the open: the file's name, its head (the first
// 512 bytes of its content) and the root element the head names.
//
// open() is the one place that decides whether a name can be read at all (an empty name,
// a NUL in it, nothing there, a directory, no permission, a FIFO or device); the bindings
// say the reason it gives in their own words.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "msdata/reader/FileHead.hpp"
#include "util/gzip/gzip_index_options.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class FileSource {
public:
    // The length of the head.
    static constexpr std::size_t kHeadLength = 512;

    // Opens filename (plain, or gzip read as `options` say) once. Throws
    // util::file_not_readable_error "[processFile()] Unable to open file FILE", with its
    // reason, and after FILE:
    //   NulInName     FILE cut at the NUL, then "...: its name holds a NUL character"
    //   NoName        (nothing: the name is empty)
    //   Missing       (nothing: no status can be had for the name)
    //   Directory     ": is a directory"
    //   NoPermission  ": permission denied"
    //   NotRegular    ": not a regular file" (a FIFO, device or socket is never opened)
    //   Other         (nothing: the open failed)
    // checked in that order; and what reading the head of gzip data raises
    // (util::gzip_data_error).
    static FileSource open(const std::string& filename, const util::gzip_index_options& options);

    // A file already open as `source` (a string's stream, say), under filename; its head
    // is read from the stream, which is left cleared at offset 0. Throws
    // std::invalid_argument for a null source.
    FileSource(std::string filename, std::shared_ptr<util::InputSource> source);

    const std::string& filename() const { return head_.filename; }
    // The open file, which a reader's lists keep.
    const std::shared_ptr<util::InputSource>& source() const { return source_; }
    // The name, the first kHeadLength bytes of the content (decompressed, padded with zero
    // bytes), the root element they name and whether the content is gzip data.
    const FileHead& head() const { return head_; }

private:
    std::shared_ptr<util::InputSource> source_;
    FileHead head_;
};

}  // namespace msdata
}  // namespace kavro
