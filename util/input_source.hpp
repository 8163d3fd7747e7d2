// An open data file as readers and their lists read it: the stream they parse, and what
// they ask of the file behind it without knowing its class (whether its end is costly,
// a sibling for another thread, a check of its content, the readers' data kept with a
// saved gzip index).
//
// openInputSource() opens a file by name as a plain or a gzip source; over() makes a
// source of any stream (a string's, say), which answers as the base class does: no
// sibling, a cheap end, nothing to check, no readers' data.
#pragma once
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "util/gzip/gzip_index_options.hpp"
#include "util/gzip/gzip_member_table.hpp"

namespace kavro {
namespace util {

class InputSource {
public:
    virtual ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // A source over `stream` that knows nothing of it; null when `stream` is null.
    static std::shared_ptr<InputSource> over(std::shared_ptr<std::istream> stream);

    // The stream the lists read; never null. Shared with whoever holds it.
    const std::shared_ptr<std::istream>& stream() const { return stream_; }

    // A source over the same open file (even when its name now leads elsewhere) for
    // another thread, at offset 0, reading at positions of its own: a gzip one with the
    // checkpoints this one has recorded so far and the failure it has met, if any. It
    // keeps no readers' data. Safe to call while this source's stream is read in another
    // thread. Null when there is none (a stream that is not a file's), or memory runs out.
    virtual std::shared_ptr<InputSource> sibling() const;
    // Whether reaching the end of the content costs a pass over all of it: the end of a
    // gzip file, and whatever is stored there, lies behind inflating everything before it.
    virtual bool endIsCostly() const;
    // Decodes to the end of the content (free when a pass has already been there) so that
    // damaged or cut gzip data raise gzip_data_error, then leaves the stream cleared at
    // offset 0. Nothing for a source whose content has no checks of its own. For failure
    // paths: garbage from damaged data may break a parse before the damage shows.
    virtual void checkContent() const;
    // The data a reader kept under `key` with the saved gzip index of this file by an
    // earlier open; nothing without a saved index (a plain file, options without a
    // directory) or when it holds none. A reader must still treat them as a hint it checks.
    virtual std::optional<std::string> findReaderData(const std::string& key) const;
    // Keeps `data` under `key` with the saved gzip index of this file, written with it
    // (see gzip_saved_index_store.hpp); nothing without a saved index.
    virtual void keepReaderData(const std::string& key, std::string data) const;
    // Gives up every reader's data taken from the saved gzip index of this file (a reader
    // found some of them wrong, so none is trusted): findReaderData() then finds only what
    // this open kept. Nothing without a saved index.
    virtual void distrustReaderData() const;
    // The member table of a self-indexed gzip file (gzip_member_table.hpp), read on the
    // first call, with every member's start taken up by the decoder as an access point, so
    // that a seek to a member inflates that member only; null for any other source or a
    // table refused. The table is a hint: a reader checks what it finds at each member.
    virtual std::shared_ptr<const GzipMemberTable> memberTable() const;
    // Reads up to n bytes of the content at `at` into `to`, for a small look at one place
    // (a start tag): a plain file reads only those bytes, with the stream's buffer and
    // position left alone; any other source reads them through its stream, which is left
    // cleared wherever the read ended. Returns how many; fewer than n only at the end of
    // the content. Raises what the stream raises (damaged gzip data).
    virtual std::size_t readAt(std::int64_t at, char* to, std::size_t n) const;
    // A hint that the stream's next reads end at `end` (where the next element begins): a
    // plain file's stream then reads no further ahead than that; -1 withdraws it. Nothing
    // for other sources. Reads give the same bytes either way.
    virtual void expectReadsUpTo(std::int64_t end) const;
    // Gives the member table up (a reader found it does not describe the content) with the
    // access points it gave; memberTable() is null from then on.
    virtual void dropMemberTable() const;

protected:
    explicit InputSource(std::shared_ptr<std::istream> stream);

private:
    std::shared_ptr<std::istream> stream_;
};

// Opens `filename` (a plain file, or a gzip file read as `options` say, its saved index
// kept in options.savedIndexDir when that is set). Null when the file cannot be opened,
// is not a regular file or memory runs out; raises what taking up a saved index raises
// (std::bad_alloc).
std::shared_ptr<InputSource> openInputSource(const std::string& filename, const gzip_index_options& options);

}  // namespace util
}  // namespace kavro
