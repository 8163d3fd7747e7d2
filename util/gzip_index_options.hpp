// How a gzip file is read: choices that change the cost of reading, never what is read.
#pragma once
#include <functional>
#include <string>

namespace kavro {
namespace util {

struct gzip_index_options {
    // Inflate ahead of the reader on a second thread once it reads in order, when the
    // process's budget of helper threads allows (see random_access_compressed_streambuf,
    // prefetch_budget.hpp). Default: on.
    bool readAhead = true;
    // Directory where the checkpoint index of a gzip file is saved once decoding has been
    // through all of it, and taken up again by the next open of the same file (see
    // gzip_saved_index.hpp). Empty (the default): nothing is saved or looked for.
    std::string savedIndexDir;
    // Told, in a line for a debug log, why a saved index was not used or not written (a
    // stale or damaged one, one that others could have written). Empty: nothing is told.
    std::function<void(const std::string&)> debug;
};

// While it lives, the gzip streams that this thread opens without options of their own
// (random_access_compressed_ifstream(filename)) take `options`: MSDataFile sets them
// around the reading of a file, so that the readers in between need not carry them.
// Scopes nest; the options are copied.
class gzip_index_options_scope {
public:
    explicit gzip_index_options_scope(const gzip_index_options& options);
    ~gzip_index_options_scope();
    gzip_index_options_scope(const gzip_index_options_scope&) = delete;
    gzip_index_options_scope& operator=(const gzip_index_options_scope&) = delete;

    // The options of the innermost scope of this thread; the defaults outside any.
    static const gzip_index_options& current();

private:
    gzip_index_options options_;
    const gzip_index_options* previous_;
};

}  // namespace util
}  // namespace kavro
