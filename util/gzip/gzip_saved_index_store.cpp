#include "util/gzip/gzip_saved_index_store.hpp"

#include <cstdint>
#include <exception>
#include <new>

#include "util/gzip/gzip_index.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace util {

GzipSavedIndexStore::GzipSavedIndexStore(random_access_compressed_streambuf& buffer, const std::string& path,
                                         const gzip_index_options& options)
    : buffer_(buffer), path_(path), file_(savedIndexPath(options.savedIndexDir, path)), debug_(options.debug) {
    load();
    buffer_.watchDecoding([this] { maybeSave(); });
}

GzipSavedIndexStore::~GzipSavedIndexStore() {
    buffer_.watchDecoding(nullptr);
    try {
        // Decoding may have reached the end ahead of the reader after its last read.
        buffer_.stopReadAhead();
        maybeSave();
    } catch (const std::exception& e) {
        try {
            tell(std::string("not written at close: ") + e.what());
        } catch (...) {
            // The debug sink itself failed: nothing is left to tell it with.
        }
    }
}

void GzipSavedIndexStore::tell(const std::string& what) const {
    if (debug_) debug_("saved gzip index of " + path_ + ": " + what);
}

void GzipSavedIndexStore::load() {
    GzipFileIdentity identity;
    std::string why;
    if (!fileIdentity(buffer_.fileDescriptor(), identity)) return;
    if (!loadSavedIndex(file_, identity, saved_, why)) {
        saved_ = SavedGzipIndex();
        tell(why);
        return;
    }
    if (!buffer_.importSavedPoints(saved_.points, saved_.size, saved_.windows)) {
        saved_ = SavedGzipIndex();
        tell("its points do not fit the file");
        return;
    }
    imported_ = true;
    // The size is now checked: the readers' data are bounded by it.
    std::map<std::string, std::string> found;
    if (!loadReaderData(saved_, found, why)) tell(why);
    readerData_ = std::move(found);
    current_ = true;
}

bool GzipSavedIndexStore::savedPoints(GzipAccessPoints& points) const {
    points = GzipAccessPoints();
    points.size = saved_.size;
    for (const SavedPoint& p : saved_.points) {
        GzipAccessPoint a;
        static_cast<GzipPointFields&>(a) = p;
        if (!saved_.windows || !saved_.windows->read(p, a.window)) return false;
        points.points.push_back(std::move(a));
    }
    return true;
}

void GzipSavedIndexStore::maybeSave() {
    if (saveFailed_ || buffer_.failed()) return;
    // Asked after every read: flags of their own, not the lock the read-ahead holds while
    // it inflates.
    const bool pointsFailed = imported_ && buffer_.savedPointsFailed();
    if (current_ && !pointsFailed) return;
    if (!imported_ && !buffer_.decodedWhole()) return;
    try {
        GzipFileIdentity identity;
        GzipAccessPoints points;
        const int fd = buffer_.fileDescriptor();
        const std::int64_t size = buffer_.contentSize();
        // The access points: those taken up while they all hold, else one pass of their own.
        bool have = imported_ && !pointsFailed && savedPoints(points);
        if (!have) have = buildAccessPoints(fd, GzipIndex::kCheckpointSpacing, points);
        if (!have || points.size != size || !fileIdentity(fd, identity)) {
            tell("not written: the file did not decode to the same content twice");
            saveFailed_ = true;
            return;
        }
        if (!writeSavedIndex(file_, savedIndexBytes(identity, GzipIndex::kCheckpointSpacing, points, readerData_))) {
            tell("not written: the directory cannot be written");
            saveFailed_ = true;
            return;
        }
    } catch (const std::bad_alloc&) {
        saveFailed_ = true;
        // Told when there is memory left to tell it with: a save never fails a read.
        try {
            tell("not written: out of memory");
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    current_ = true;
    // Failed points were saved anew; those in use stay as they are.
    if (pointsFailed) imported_ = false;
}

std::optional<std::string> GzipSavedIndexStore::findReaderData(const std::string& key) const {
    auto it = readerData_.find(key);
    if (it == readerData_.end()) return std::nullopt;
    return it->second;
}

void GzipSavedIndexStore::distrustReaderData() {
    bool dropped = false;
    for (auto it = readerData_.begin(); it != readerData_.end();) {
        if (keptNow_.count(it->first)) {
            ++it;
            continue;
        }
        it = readerData_.erase(it);
        dropped = true;
    }
    if (!dropped) return;
    tell("the readers' data it held were found wrong and given up");
    current_ = false;
    maybeSave();
}

void GzipSavedIndexStore::keepReaderData(const std::string& key, std::string data) {
    keptNow_.insert(key);
    auto it = readerData_.find(key);
    if (it != readerData_.end() && it->second == data) return;
    readerData_[key] = std::move(data);
    current_ = false;
    maybeSave();
}

}  // namespace util
}  // namespace kavro
