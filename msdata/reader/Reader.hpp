// Format readers and the ordered list that picks one of them for a file.
//
// A format reader recognises a file from its name and its head (the first 512 bytes of
// its content, see processFile) and fills an MSData document from it. The options a
// reading takes (how a gzip file is read, where its saved index lives) are arguments of
// every read, passed on to the source the reader opens. Every reader's one-document read
// follows the same steps:
//   1. runIndex other than 0 -> ReaderFail("[Reader_X::read] multiple runs not supported");
//   2. openReaderStream(filename, options), null ->
//      util::file_not_readable_error("[Reader_X::read] Unable to open file " + filename);
//   3. parse the header into the document and install the format's spectrum list, which
//      keeps the source;
//   4. addReaderMetadata(filename, document);
//   5. format-specific parameters on the last source-file entry.
#pragma once
#include <cstddef>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/model/MSData.hpp"
#include "util/errors.hpp"
#include "util/gzip_index_options.hpp"
#include "util/input_source.hpp"

namespace kavro {
namespace msdata {

class Reader {
public:
    // The reader's type name when it accepts the file, else empty text.
    virtual std::string recognize(const std::string& filename, const std::string& head) const = 0;
    // Reads every run, appending one document per run.
    virtual void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
                      const util::gzip_index_options& options) const = 0;
    // Fills result with run runIndex.
    virtual void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
                      const util::gzip_index_options& options) const = 0;
    // Appends the id of every run. Default: reads run 0 into a temporary document and
    // appends its id.
    virtual void readRunIds(const std::string& filename, const std::string& head, std::vector<std::string>& results,
                            const util::gzip_index_options& options) const;
    // The reader's fixed name.
    virtual const char* typeName() const = 0;
    virtual ~Reader() = default;
};
typedef std::shared_ptr<Reader> ReaderPtr;

// Raised when a reader cannot read a file: no reader takes it, or it asks for what the
// reader does not do. what() is "[ReaderFail] " + reason.
class ReaderFail : public util::unsupported_format_error {
public:
    explicit ReaderFail(const std::string& reason);
    ~ReaderFail() override = default;
    // The text the exception was made from, without the "[ReaderFail] " prefix.
    virtual const std::string& reason() const;

private:
    std::string reason_;
};

// A reader that asks its members in order; the first one that recognises a file reads
// it. An empty list recognises nothing.
class ReaderList : public Reader {
public:
    ReaderList() = default;

    void push_back(const ReaderPtr& reader) { readers_.push_back(reader); }
    std::size_t size() const { return readers_.size(); }
    const std::vector<ReaderPtr>& readers() const { return readers_; }

    // The first non-empty answer of the members; empty when none accepts.
    std::string recognize(const std::string& filename, const std::string& head) const override;
    // Forwarded unchanged to the first member that recognises the file; ReaderFail
    // " don't know how to read " + filename when none does.
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const override;
    void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
              const util::gzip_index_options& options) const override;
    void readRunIds(const std::string& filename, const std::string& head, std::vector<std::string>& results,
                    const util::gzip_index_options& options) const override;
    const char* typeName() const override { return "ReaderList"; }

    // The same, with head = processFile(filename, 512).
    std::string recognize(const std::string& filename) const;
    void read(const std::string& filename, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const;
    void read(const std::string& filename, MSData& result, int runIndex,
              const util::gzip_index_options& options) const;
    void readRunIds(const std::string& filename, std::vector<std::string>& results,
                    const util::gzip_index_options& options) const;

private:
    // First member that recognises the file; throws ReaderFail when none.
    const Reader& chooseReader(const std::string& filename, const std::string& head) const;

    std::vector<ReaderPtr> readers_;
};
typedef std::shared_ptr<ReaderList> ReaderListPtr;

// Extension of the last path component of filename: from its last "." on, including the
// dot; empty when that component has no dot. "data/run.MGF" -> ".MGF", "x.mgf.gz" -> ".gz".
std::string fileExtension(const std::string& filename);

// Opens filename (plain, or gzip read as `options` say) as the source a reader hands to
// its lists (util::openInputSource). Null when the file cannot be opened, names a
// directory or holds a NUL. Throws util::file_not_readable_error "[openReaderStream()]
// Unable to open file FILE: not a regular file" for a FIFO, device or socket (never
// opened: that could block or never end).
std::shared_ptr<util::InputSource> openReaderStream(const std::string& filename,
                                                    const util::gzip_index_options& options);

// The first `length` bytes of the file's content (decompressed when it is gzip), padded
// with zero bytes to exactly `length`. Empty text for a directory. Throws
// util::file_not_readable_error "[processFile()] Unable to open file " + filename
// (followed by ": not a regular file" for a FIFO, device or socket, which is not
// opened; a name that holds a NUL is cut there and followed by "...: its name holds a
// NUL character"), the gzip stream's failures (see random_access_compressed_streambuf), or
// std::filesystem::filesystem_error when the path's status cannot be queried (which
// callers count as a file that cannot be read).
std::string processFile(const std::string& filename, std::size_t length);

}  // namespace msdata
}  // namespace kavro
