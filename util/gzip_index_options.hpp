// How a gzip file is read: choices that change the cost of reading, never what is read.
#pragma once

namespace kavro {
namespace util {

struct gzip_index_options {
    // Inflate ahead of the reader on a second thread once it reads in order (see
    // random_access_compressed_streambuf). Default: on.
    bool readAhead = true;
};

}  // namespace util
}  // namespace kavro
