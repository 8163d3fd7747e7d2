// Format readers and the ordered list that picks one of them for a file.
//
// A format reader recognises a file from its name and its head (FileHead: the file is
// opened and its head read once, FileSource, before any reader is asked) and fills an
// MSData document from the file's source. Every reader's read follows the same steps:
//   1. parse the header from file.source() into the document and install the format's
//      spectrum list, which keeps the source;
//   2. addReaderMetadata(file.filename(), document);
//   3. format-specific parameters on the last source-file entry.
#pragma once
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/model/MSData.hpp"
#include "msdata/reader/FileHead.hpp"
#include "msdata/reader/FileSource.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

class Reader {
public:
    // Whether this reader (for a list: one of its members) takes the file.
    virtual bool accepts(const FileHead& file) const = 0;
    // The reader that reads the file: this one when it accepts it, else null. A list
    // answers with its first member that accepts it.
    virtual const Reader* readerFor(const FileHead& file) const { return accepts(file) ? this : nullptr; }
    // Fills result from the file, which this reader accepts.
    virtual void read(const FileSource& file, MSData& result) const = 0;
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

// A reader that asks its members in order; the first one that accepts a file reads it.
// An empty list accepts nothing.
class ReaderList : public Reader {
public:
    ReaderList() = default;

    void push_back(const ReaderPtr& reader) { readers_.push_back(reader); }
    std::size_t size() const { return readers_.size(); }
    const std::vector<ReaderPtr>& readers() const { return readers_; }

    bool accepts(const FileHead& file) const override { return readerFor(file) != nullptr; }
    // The first member that accepts the file; null when none does.
    const Reader* readerFor(const FileHead& file) const override;
    // Read by the first member that accepts the file; ReaderFail " don't know how to read "
    // + filename when none does.
    void read(const FileSource& file, MSData& result) const override;
    const char* typeName() const override { return "ReaderList"; }

private:
    std::vector<ReaderPtr> readers_;
};
typedef std::shared_ptr<ReaderList> ReaderListPtr;

// Extension of the last path component of filename: from its last "." on, including the
// dot; empty when that component has no dot. "data/run.MGF" -> ".MGF", "x.mgf.gz" -> ".gz".
std::string fileExtension(const std::string& filename);

}  // namespace msdata
}  // namespace kavro
