// The ids written so far, as 64-bit hashes in an open-addressing table: 16 bytes or less
// per id, however long the ids. Two ids with one hash (about one chance in 2^64 / n for n
// ids) count as one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavro {
namespace msdata {

class IdSet {
public:
    // Adds `id`; false when it was there already.
    bool insert(std::string_view id);
    bool contains(std::string_view id) const;
    std::size_t size() const { return size_; }

private:
    static std::uint64_t hash(std::string_view id);
    std::size_t slot(std::uint64_t h) const;
    void grow();

    std::vector<std::uint64_t> table_;  // 0 marks a free slot
    std::size_t size_ = 0;
};

}  // namespace msdata
}  // namespace kavro
