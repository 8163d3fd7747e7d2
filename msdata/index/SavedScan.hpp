// The entries a list's scan found, kept with the saved index of a gzip file
// (util::InputSource::keepReaderData) so that the next open of the same file need not
// scan again: where the scan started, a flag of the list's own, then each entry's id,
// its spotID (entries that have one) and its offset. Native byte order.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavro {
namespace msdata {
namespace savedscan {

// The spotID of an entry that has one; null for one that has none.
template <class Identity>
auto spotOf(Identity& e, int) -> decltype(&e.spotID) {
    return &e.spotID;
}
template <class Identity>
std::string* spotOf(Identity&, long) {
    return nullptr;
}
template <class Identity>
std::string* spotOf(Identity& e) {
    return spotOf(e, 0);  // the int overload where it exists
}

template <class T>
void putValue(std::string& to, const T& value) {
    to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class Identity>
std::string encode(const std::vector<Identity>& index, bool flag, std::int64_t from) {
    std::string out;
    putValue(out, from);
    putValue(out, static_cast<std::uint64_t>(index.size()));
    out.push_back(flag ? 1 : 0);
    for (Identity e : index) {
        putValue(out, static_cast<std::uint64_t>(e.id.size()));
        out += e.id;
        if (const std::string* spot = spotOf(e)) {
            putValue(out, static_cast<std::uint64_t>(spot->size()));
            out += *spot;
        }
        putValue(out, e.sourceFilePosition);
    }
    return out;
}

// The number of entries encode() wrote into `data`, read before any of them: for
// refusing data of another count without decoding them. None when `data` are too short.
inline std::optional<std::uint64_t> countOf(const std::string& data) {
    std::uint64_t count = 0;
    if (data.size() < sizeof(std::int64_t) + sizeof count) return std::nullopt;
    std::memcpy(&count, data.data() + sizeof(std::int64_t), sizeof count);
    return count;
}

// The entries of encode() into `index`, when `data` are well formed, were made by a scan
// from `from` and fit a document of `end` bytes: their offsets ascend from there, each
// element at least `smallest` bytes ("<spectrum/>") and its id long, the last ending by
// `end`; false (index unspecified) otherwise. So they never number more than the
// document could hold. The caller still checks each element it uses (SavedScanCheck.hpp).
template <class Identity>
bool decode(const std::string& data, std::int64_t from, std::vector<Identity>& index, bool& flag, std::int64_t end,
            std::size_t smallest) {
    std::size_t at = 0;
    auto take = [&](void* to, std::size_t n) {
        if (data.size() - at < n) return false;
        std::memcpy(to, data.data() + at, n);
        at += n;
        return true;
    };
    auto takeText = [&](std::string& to) {
        std::uint64_t n = 0;
        if (!take(&n, sizeof n) || data.size() - at < n) return false;
        to.assign(data, at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return true;
    };
    std::int64_t start = 0;
    std::uint64_t count = 0;
    char saved = 0;
    if (smallest == 0 || end < from || !take(&start, sizeof start) || start != from || !take(&count, sizeof count) ||
        count > (data.size() - at) / (sizeof(std::uint64_t) + sizeof(std::int64_t)) ||
        count > static_cast<std::uint64_t>(end - from) / smallest || !take(&saved, 1) || saved > 1)
        return false;
    index.clear();
    index.reserve(static_cast<std::size_t>(count));
    std::int64_t next = from;  // where the next element may begin
    for (std::uint64_t k = 0; k < count; ++k) {
        Identity e;
        e.index = static_cast<std::size_t>(k);
        std::string* spot = spotOf(e);
        if (!takeText(e.id) || (spot && !takeText(*spot)) || !take(&e.sourceFilePosition, sizeof e.sourceFilePosition) ||
            e.sourceFilePosition < next || e.sourceFilePosition > end ||
            end - e.sourceFilePosition < static_cast<std::int64_t>(smallest + e.id.size()))
            return false;
        next = e.sourceFilePosition + static_cast<std::int64_t>(smallest + e.id.size());
        index.push_back(std::move(e));
    }
    flag = saved == 1;
    return at == data.size();
}

}  // namespace savedscan
}  // namespace msdata
}  // namespace kavro
