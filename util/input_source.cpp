#include "util/input_source.hpp"

#include <filesystem>
#include <mutex>
#include <new>

#include <sys/stat.h>
#include <system_error>

#include "util/gzip/gzip_saved_index_store.hpp"
#include "util/positional_file_streambuf.hpp"
#include "util/gzip/random_access_compressed_ifstream.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

namespace kavro {
namespace util {

namespace {

// A source that knows nothing of its stream beyond what the base answers.
class StreamSource : public InputSource {
public:
    explicit StreamSource(std::shared_ptr<std::istream> stream) : InputSource(std::move(stream)) {}
};

// A plain file: siblings read it at positions of their own; nothing else to tell.
class PlainFileSource : public InputSource {
public:
    explicit PlainFileSource(std::shared_ptr<random_access_compressed_ifstream> stream)
        : InputSource(stream), file_(*stream) {}

    std::shared_ptr<InputSource> sibling() const override {
        try {
            std::shared_ptr<random_access_compressed_ifstream> stream = file_.sibling();
            if (!stream) return nullptr;
            return std::make_shared<PlainFileSource>(std::move(stream));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    std::size_t readAt(std::int64_t at, char* to, std::size_t n) const override {
        if (positional_file_streambuf* plain = file_.plainBuffer()) return plain->readAt(to, n, at);
        return InputSource::readAt(at, to, n);
    }

    void expectReadsUpTo(std::int64_t end) const override {
        if (positional_file_streambuf* plain = file_.plainBuffer()) plain->fillUpTo(end);
    }

private:
    random_access_compressed_ifstream& file_;  // stream(), as its class
};

// A gzip file: its end lies behind inflating all of it, its members' trailers check it,
// and with a saved-index directory its saved index keeps the readers' data.
class GzipFileSource : public InputSource {
public:
    // `saved` (null: none) watches the stream's buffer.
    GzipFileSource(std::shared_ptr<random_access_compressed_ifstream> stream,
                   std::unique_ptr<GzipSavedIndexStore> saved)
        : InputSource(stream), file_(*stream), saved_(std::move(saved)) {}

    std::shared_ptr<InputSource> sibling() const override {
        try {
            std::shared_ptr<random_access_compressed_ifstream> stream = file_.sibling();
            if (!stream) return nullptr;
            return std::make_shared<GzipFileSource>(std::move(stream), nullptr);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    bool endIsCostly() const override { return true; }

    void checkContent() const override {
        file_.clear();
        // Straight to the buffer: its failure is raised as it is, whatever the stream's state.
        file_.rdbuf()->pubseekoff(0, std::ios_base::end, std::ios_base::in);
        file_.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::in);
    }

    std::optional<std::string> findReaderData(const std::string& key) const override {
        if (!saved_) return std::nullopt;
        return saved_->findReaderData(key);
    }

    void keepReaderData(const std::string& key, std::string data) const override {
        if (saved_) saved_->keepReaderData(key, std::move(data));
    }

    void distrustReaderData() const override {
        if (saved_) saved_->distrustReaderData();
    }

    std::shared_ptr<const GzipMemberTable> memberTable() const override {
        std::call_once(tableOnce_, [this] { table_ = readTable(); });
        return tableDropped_ ? nullptr : table_;
    }

    void dropMemberTable() const override {
        memberTable();
        if (tableDropped_ || !table_) return;
        tableDropped_ = true;
        if (random_access_compressed_streambuf* gzip = file_.gzipBuffer()) gzip->dropMemberStarts();
    }

private:
    // The file's member table, its member starts taken up by the decoder; null when none.
    std::shared_ptr<const GzipMemberTable> readTable() const {
        random_access_compressed_streambuf* gzip = file_.gzipBuffer();
        if (!gzip || !gzip->is_open()) return nullptr;
        const int fd = gzip->fileDescriptor();
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0) return nullptr;
        auto table = std::make_shared<GzipMemberTable>();
        if (!readGzipMemberTable(fd, static_cast<std::int64_t>(info.st_size), *table) || table->members.size() < 2)
            return nullptr;
        std::vector<GzipIndex::MemberStart> starts;
        starts.reserve(table->members.size() - 1);
        for (std::size_t k = 1; k < table->members.size(); ++k) {
            const GzipMember& m = table->members[k];
            starts.push_back(GzipIndex::MemberStart{m.header, m.out, m.member});
        }
        if (!gzip->addMemberStarts(starts)) return nullptr;
        return table;
    }

    mutable std::once_flag tableOnce_;
    mutable std::shared_ptr<const GzipMemberTable> table_;
    mutable bool tableDropped_ = false;

    random_access_compressed_ifstream& file_;     // stream(), as its class
    std::unique_ptr<GzipSavedIndexStore> saved_;  // goes before the stream, which it watches
};

}  // namespace

InputSource::InputSource(std::shared_ptr<std::istream> stream) : stream_(std::move(stream)) {}

InputSource::~InputSource() = default;

std::shared_ptr<InputSource> InputSource::over(std::shared_ptr<std::istream> stream) {
    if (!stream) return nullptr;
    return std::make_shared<StreamSource>(std::move(stream));
}

std::shared_ptr<InputSource> InputSource::sibling() const {
    return nullptr;
}

bool InputSource::endIsCostly() const {
    return false;
}

void InputSource::checkContent() const {}

std::optional<std::string> InputSource::findReaderData(const std::string& /*key*/) const {
    return std::nullopt;
}

void InputSource::keepReaderData(const std::string& /*key*/, std::string /*data*/) const {}

void InputSource::distrustReaderData() const {}

std::shared_ptr<const GzipMemberTable> InputSource::memberTable() const {
    return nullptr;
}

void InputSource::dropMemberTable() const {}

void InputSource::expectReadsUpTo(std::int64_t /*end*/) const {}

std::size_t InputSource::readAt(std::int64_t at, char* to, std::size_t n) const {
    std::istream& is = *stream_;
    is.clear();
    is.seekg(at);
    if (is.fail()) {
        is.clear();
        return 0;
    }
    is.read(to, static_cast<std::streamsize>(n));
    const std::size_t got = static_cast<std::size_t>(is.gcount());
    is.clear();
    return got;
}

std::shared_ptr<InputSource> openInputSource(const std::string& filename, const gzip_index_options& options) {
    // The system would take the name up to its first NUL: another file. A directory opens
    // as a file and reads as empty.
    std::error_code ec;
    if (filename.find('\0') != std::string::npos || std::filesystem::is_directory(filename, ec)) return nullptr;
    auto stream = std::make_shared<random_access_compressed_ifstream>(filename.c_str(), options);
    if (!*stream) return nullptr;
    random_access_compressed_streambuf* gzip = stream->gzipBuffer();
    if (!gzip) return std::make_shared<PlainFileSource>(std::move(stream));
    std::unique_ptr<GzipSavedIndexStore> saved;
    if (!options.savedIndexDir.empty() && gzip->is_open())
        saved = std::make_unique<GzipSavedIndexStore>(*gzip, filename, options);
    return std::make_shared<GzipFileSource>(std::move(stream), std::move(saved));
}

}  // namespace util
}  // namespace kavro
