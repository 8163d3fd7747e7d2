// How a gzip file is read: choices that change the cost of reading, never what is read.
// They travel as arguments, from MSDataFile and the readers to openInputSource.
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
    // gzip_saved_index_store.hpp; openInputSource keeps it). Empty (the default): nothing
    // is saved or looked for.
    std::string savedIndexDir;
    // Told, in a line for a debug log, why a saved index was not used or not written (a
    // stale or damaged one, one that others could have written). Empty: nothing is told.
    std::function<void(const std::string&)> debug;
};

}  // namespace util
}  // namespace kavro
