// The saved index of one open gzip file (the file format is gzip_saved_index.hpp's): taken
// up when the file is opened, its points given to the stream's decoder; the readers' data
// kept beside it; written once decoding has been through the whole file, and again when
// readers keep new data or a saved point failed, unless what is saved holds it all.
//
// Writing is best effort: a write that fails is not tried again, and the reason goes to
// gzip_index_options::debug. Nothing is written from a file whose decoding failed.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "util/gzip/gzip_access_points.hpp"
#include "util/gzip/gzip_index_options.hpp"
#include "util/gzip/gzip_saved_index.hpp"

namespace kavro {
namespace util {

class random_access_compressed_streambuf;

class GzipSavedIndexStore {
public:
    // The saved index of the file `buffer` reads, opened by the name `path`, in
    // options.savedIndexDir (not empty). Takes it up now when there is one for the file as
    // it is; then watches the buffer's decoding (watchDecoding), which it must outlive.
    // Raises std::bad_alloc.
    GzipSavedIndexStore(random_access_compressed_streambuf& buffer, const std::string& path,
                        const gzip_index_options& options);
    // Stops the buffer's read-ahead, and writes what the last explicit point left unsaved
    // (decoding finished ahead of the reader since its last read); a failure goes to
    // gzip_index_options::debug. The buffer is no longer watched.
    ~GzipSavedIndexStore();
    GzipSavedIndexStore(const GzipSavedIndexStore&) = delete;
    GzipSavedIndexStore& operator=(const GzipSavedIndexStore&) = delete;

    // The data kept under `key`: those of this open, else those of the index taken up.
    std::optional<std::string> findReaderData(const std::string& key) const;
    // Keeps `data` under `key`, written with the index at once when decoding has been
    // through the whole file, else when it has.
    void keepReaderData(const std::string& key, std::string data);
    // Gives up the readers' data taken up with the saved index (a reader found some of
    // them wrong): from now on only what this open keeps is found, and written.
    void distrustReaderData();

private:
    // Takes up the saved index when there is one for the file as it is now.
    void load();
    // Writes the index when it is due (see the top of this file); told by the buffer after
    // each read or seek that decoded.
    void maybeSave();
    // The points of the index taken up, with their windows, to write again; false when a
    // window cannot be read.
    bool savedPoints(GzipAccessPoints& points) const;
    // Tells gzip_index_options::debug, when set.
    void tell(const std::string& what) const;

    random_access_compressed_streambuf& buffer_;
    std::string path_;
    std::string file_;                                // the saved index's path
    std::function<void(const std::string&)> debug_;  // gzip_index_options::debug
    SavedGzipIndex saved_;                           // the one taken up, while its points are in use
    bool imported_ = false;                          // the decoder took up saved_'s points
    bool current_ = false;                           // what is saved holds what the decoder and readerData_ hold
    bool saveFailed_ = false;                        // writing failed once: not tried again
    std::map<std::string, std::string> readerData_;  // kept with the saved index
    std::set<std::string> keptNow_;                  // keys this open kept
};

}  // namespace util
}  // namespace kavro
