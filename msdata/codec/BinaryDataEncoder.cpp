#include "msdata/codec/BinaryDataEncoder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "msdata/codec/Base64.hpp"
#include "msdata/codec/ByteShuffle.hpp"
#include "msdata/codec/DictionaryPayload.hpp"
#include "msdata/codec/ZlibInflate.hpp"
#include "msdata/codec/ZstdDecompress.hpp"
#include "util/errors.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "BinaryDataEncoder assumes a little-endian host"
#endif

namespace kavro {
namespace msdata {

namespace {

void swapEach64(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, bytes += 8) {
        std::uint64_t v;
        std::memcpy(&v, bytes, 8);
        v = __builtin_bswap64(v);
        std::memcpy(bytes, &v, 8);
    }
}

void swapEach32(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, bytes += 4) {
        std::uint32_t v;
        std::memcpy(&v, bytes, 4);
        v = __builtin_bswap32(v);
        std::memcpy(bytes, &v, 4);
    }
}

// Turns `count` values of type T stored at the start of `values` into doubles in place,
// last first: double i covers the bytes of T values at and after i, which are already
// done or are value i itself.
template <typename T>
void widenInPlace(double* values, std::size_t count) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    for (std::size_t i = count; i-- > 0;) {
        T v;
        std::memcpy(&v, bytes + sizeof(T) * i, sizeof(T));
        const double d = static_cast<double>(v);
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

std::size_t widthOf(BinaryDataEncoder::Precision precision) {
    return precision == BinaryDataEncoder::Precision_64 || precision == BinaryDataEncoder::Precision_Int64 ? 8 : 4;
}

// Converts the `count` values of the configured type at the start of `values` to doubles.
void toDoublesInPlace(double* values, std::size_t count, BinaryDataEncoder::Precision precision) {
    switch (precision) {
    case BinaryDataEncoder::Precision_64: break;
    case BinaryDataEncoder::Precision_32: widenInPlace<float>(values, count); break;
    case BinaryDataEncoder::Precision_Int32: widenInPlace<std::int32_t>(values, count); break;
    case BinaryDataEncoder::Precision_Int64: widenInPlace<std::int64_t>(values, count); break;
    }
}

[[noreturn]] void badByteCount() {
    throw util::array_data_error(util::array_data_error::Fault::Decode, "[BinaryDataEncoder::copyBuffer()] Bad byteCount.");
}

// Turns the `count` raw values at the start of `values` into doubles in place.
void fromRaw(double* values, std::size_t count, const BinaryDataEncoder::Config& config) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    if (config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian) {
        if (widthOf(config.precision) == 8)
            swapEach64(bytes, count);
        else
            swapEach32(bytes, count);
    }
    toDoublesInPlace(values, count, config.precision);
}

// The values of type T stored at `bytes`, one after the other, as a range of doubles:
// a vector assigned from it is written once, without zeros first.
template <typename T>
class Loaded {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    explicit Loaded(const unsigned char* at) : at_(at) {}
    double operator*() const {
        T v;
        std::memcpy(&v, at_, sizeof(T));
        return static_cast<double>(v);
    }
    double operator[](difference_type n) const { return *(*this + n); }
    Loaded& operator++() { return *this += 1; }
    Loaded operator++(int) {
        Loaded old = *this;
        *this += 1;
        return old;
    }
    Loaded& operator--() { return *this += -1; }
    Loaded operator--(int) {
        Loaded old = *this;
        *this += -1;
        return old;
    }
    Loaded& operator+=(difference_type n) {
        at_ += n * static_cast<difference_type>(sizeof(T));
        return *this;
    }
    Loaded& operator-=(difference_type n) { return *this += -n; }
    Loaded operator+(difference_type n) const { return Loaded(*this) += n; }
    Loaded operator-(difference_type n) const { return Loaded(*this) += -n; }
    difference_type operator-(const Loaded& other) const {
        return (at_ - other.at_) / static_cast<difference_type>(sizeof(T));
    }
    bool operator==(const Loaded& other) const { return at_ == other.at_; }
    bool operator!=(const Loaded& other) const { return at_ != other.at_; }
    bool operator<(const Loaded& other) const { return at_ < other.at_; }
    bool operator>(const Loaded& other) const { return at_ > other.at_; }
    bool operator<=(const Loaded& other) const { return at_ <= other.at_; }
    bool operator>=(const Loaded& other) const { return at_ >= other.at_; }

private:
    const unsigned char* at_;
};

template <typename T>
void assignLoaded(const unsigned char* bytes, std::size_t count, std::vector<double>& result) {
    result.assign(Loaded<T>(bytes), Loaded<T>(bytes + count * sizeof(T)));
}

// Replaces `result` with the `count` raw values at `bytes` (swapped there in place when
// big-endian), each written once as a double.
void assignRaw(unsigned char* bytes, std::size_t count, const BinaryDataEncoder::Config& config,
               std::vector<double>& result) {
    if (config.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian) {
        if (widthOf(config.precision) == 8)
            swapEach64(bytes, count);
        else
            swapEach32(bytes, count);
    }
    switch (config.precision) {
    case BinaryDataEncoder::Precision_64: {
        // The room is aligned for doubles (new[] storage): one block copy.
        const double* values = reinterpret_cast<const double*>(bytes);
        result.assign(values, values + count);
        break;
    }
    case BinaryDataEncoder::Precision_32: assignLoaded<float>(bytes, count, result); break;
    case BinaryDataEncoder::Precision_Int32: assignLoaded<std::int32_t>(bytes, count, result); break;
    case BinaryDataEncoder::Precision_Int64: assignLoaded<std::int64_t>(bytes, count, result); break;
    }
}

// Decodes clean base64 of uncompressed values through the scratch room into `result`.
// False, `result` with its content, for other text or a size that is no whole number of
// values.
bool decodeCleanPlain(const char* text, std::size_t length, const BinaryDataEncoder::Config& config,
                      BinaryDataEncoder::Scratch& scratch, std::vector<double>& result) {
    const std::size_t size = base64::cleanSize(text, length);
    const std::size_t width = widthOf(config.precision);
    if (size == 0 || size % width || length % 4) return false;
    unsigned char* room = scratch.room(0, size);
    if (!base64::decodeClean(text, length, room, size)) return false;
    assignRaw(room, size / width, config, result);
    return true;
}

// Decodes uncompressed values of any text: the whole text is checked and the byte count
// known before `result` is touched, so nothing can fail once it is.
void decodePlain(const char* text, std::size_t length, const BinaryDataEncoder::Config& config,
                 std::vector<double>& result) {
    const std::size_t size = base64::decodedSize(text, length);
    if (size == 0) {
        result.clear();
        return;
    }
    const std::size_t width = widthOf(config.precision);
    if (size % width) badByteCount();
    result.resize(size / width);
    base64::decode(text, length, reinterpret_cast<unsigned char*>(result.data()), size);
    fromRaw(result.data(), result.size(), config);
}

// Replaces `result` with the values of the `size` bytes at `bytes` in the configured type
// and order (swapping them there when big-endian).
void toValues(unsigned char* bytes, std::size_t size, const BinaryDataEncoder::Config& config,
              std::vector<double>& result) {
    const std::size_t width = widthOf(config.precision);
    if (size % width) badByteCount();
    assignRaw(bytes, size / width, config, result);
}

// Bytes a zlib stream may inflate to before the array surely holds more than
// `maxValues` values: one value more in the configured type, or for MS-Numpress
// (at most 4.5 bytes a value after a 16-byte head) two values more, in an even number
// of bytes so that a cut leaves whole 16-bit values.
std::size_t inflateLimit(const BinaryDataEncoder::Config& config, std::size_t maxValues) {
    if (config.numpress != numpress::None)
        return maxValues < (SIZE_MAX - 16) / 6 - 2 ? 16 + 6 * (maxValues + 2) : SIZE_MAX;
    const std::size_t width = widthOf(config.precision);
    // A dictionary holds its header, at most one distinct value per value, and indices
    // of at most 8 bytes.
    if (config.transform == BinaryDataEncoder::Transform_Dictionary)
        return maxValues < (SIZE_MAX - 16) / (width + 8) - 1 ? 16 + (maxValues + 1) * (width + 8) : SIZE_MAX;
    return maxValues < SIZE_MAX / width - 1 ? (maxValues + 1) * width : SIZE_MAX;
}

// Inflates a zlib stream of plain values in one call into the scratch room, then writes
// them into `result` as doubles. False, `result` as it was, when the stream needs the
// general path: one that fails, inflates beyond its room or to no whole number of values
// (that path then gives the values or the error).
bool inflateValues(const unsigned char* data, std::size_t size, const BinaryDataEncoder::Config& config,
                   std::size_t maxValues, BinaryDataEncoder::Scratch& scratch, std::vector<double>& result) {
    const std::size_t width = widthOf(config.precision);
    // Whole values only.
    const std::size_t room = zlibRoom(size, inflateLimit(config, maxValues)) / width * width;
    if (room == 0) return false;
    unsigned char* out = scratch.room(1, room);
    std::size_t written = 0;
    if (!inflateZlibWhole(data, size, out, room, written) || written % width) return false;
    assignRaw(out, written / width, config, result);
    return true;
}

// Replaces `result` with the values of decompressed bytes after the configured
// transform (little-endian values); `result` changes only once the bytes are checked.
void untransform(std::vector<unsigned char>& bytes, const BinaryDataEncoder::Config& config,
                 std::size_t maxValues, std::vector<double>& result) {
    const std::size_t width = widthOf(config.precision);
    if (config.transform == BinaryDataEncoder::Transform_ByteShuffle) {
        // Checked before anything is written: `result` is swapped in only after.
        std::vector<double> values(bytes.size() / width);
        unshuffleBytes(bytes.data(), bytes.size(), width, reinterpret_cast<unsigned char*>(values.data()));
        result.swap(values);
    } else {
        const DictionaryLayout layout = checkDictionary(bytes.data(), bytes.size(), width, maxValues);
        result.resize(layout.count);
        if (!result.empty())
            expandDictionary(bytes.data(), layout, width, reinterpret_cast<unsigned char*>(result.data()));
    }
    toDoublesInPlace(result.data(), result.size(), config.precision);
}

}  // namespace

struct BinaryDataEncoder::Impl {
    Config config;
};

BinaryDataEncoder::BinaryDataEncoder(const Config& config)
    : impl_(std::make_shared<const Impl>(Impl{config})) {}

const BinaryDataEncoder::Config& BinaryDataEncoder::config() const { return impl_->config; }

void BinaryDataEncoder::decode(const std::string& encoded, std::vector<double>& result,
                               std::size_t maxValues) const {
    decode(encoded.data(), encoded.size(), result, maxValues);
}

void BinaryDataEncoder::decode(const char* encoded, std::size_t length, std::vector<double>& result,
                               std::size_t maxValues) const {
    Scratch scratch;
    decode(impl_->config, encoded, length, result, maxValues, scratch);
}

unsigned char* BinaryDataEncoder::Scratch::room(int k, std::size_t size) {
    if (size > capacity_[k]) {
        const std::size_t grown = std::max(size, std::min(2 * capacity_[k], kKept));
        bytes_[k].reset();
        bytes_[k].reset(new unsigned char[grown]);
        capacity_[k] = grown;
    }
    return bytes_[k].get();
}

void BinaryDataEncoder::Scratch::trim() {
    for (int k = 0; k < 2; ++k)
        if (capacity_[k] > kKept) {
            bytes_[k].reset();
            capacity_[k] = 0;
        }
}

namespace {

// Gives back the scratch room beyond what is kept, however the decode ends.
struct Trimmed {
    BinaryDataEncoder::Scratch& scratch;
    ~Trimmed() { scratch.trim(); }
};

}  // namespace

void BinaryDataEncoder::decode(const Config& config, const char* encoded, std::size_t length,
                               std::vector<double>& result, std::size_t maxValues, Scratch& scratch) {
    if (length == 0) return;
    const Trimmed trimmed{scratch};
    if (config.compression == Compression_None && config.numpress == numpress::None) {
        if (!decodeCleanPlain(encoded, length, config, scratch, result)) decodePlain(encoded, length, config, result);
        return;
    }
    // The decoded bytes: clean text straight into the scratch room, other text checked
    // whole first (white space changes its size, bad bytes raise).
    const std::size_t clean = base64::cleanSize(encoded, length);
    unsigned char* data = clean ? scratch.room(0, clean) : nullptr;
    std::size_t size = clean;
    std::vector<unsigned char> bytes;
    if (!clean || !base64::decodeClean(encoded, length, data, clean)) {
        bytes.assign(base64::decodedSize(encoded, length), 0);
        if (bytes.empty()) {
            result.clear();
            return;
        }
        base64::decode(encoded, length, bytes.data(), bytes.size());
        data = bytes.data();
        size = bytes.size();
    }
    std::vector<unsigned char> decompressed;
    if (config.compression == Compression_Zlib) {
        if (config.numpress == numpress::None && inflateValues(data, size, config, maxValues, scratch, result))
            return;
        // A stream that ends without output (how writers store an empty array) is empty.
        inflateZlib(data, size, decompressed, inflateLimit(config, maxValues));
        data = decompressed.data();
        size = decompressed.size();
    } else if (config.compression == Compression_Zstd) {
        decompressZstd(data, size, decompressed, inflateLimit(config, maxValues));
        if (config.numpress == numpress::None && config.transform != Transform_None) {
            untransform(decompressed, config, maxValues, result);
            return;
        }
        data = decompressed.data();
        size = decompressed.size();
    }
    if (config.numpress != numpress::None)
        numpress::decode(config.numpress, data, size, result, maxValues == SIZE_MAX ? SIZE_MAX : maxValues + 1);
    else
        toValues(data, size, config, result);
}

}  // namespace msdata
}  // namespace kavro
