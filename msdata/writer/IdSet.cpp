/*
 * Keeps only id hashes in a power-of-two table with linear probing, where slot() serves both
 * lookup and insertion.
 */
#include "msdata/writer/IdSet.hpp"

namespace kavro {
namespace msdata {

std::uint64_t IdSet::hash(std::string_view id) {
    // FNV-1a, then a final mix so that the low bits index well; never 0.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : id) h = (h ^ c) * 0x100000001b3ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    // A hash of 0 becomes 1, since 0 marks a free slot.
    return h ? h : 1;
}

std::size_t IdSet::slot(std::uint64_t h) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = static_cast<std::size_t>(h) & mask;
    while (table_[at] != 0 && table_[at] != h) at = (at + 1) & mask;
    return at;
}

void IdSet::grow() {
    std::vector<std::uint64_t> old;
    old.swap(table_);
    table_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    for (std::uint64_t h : old)
        if (h) table_[slot(h)] = h;
}

bool IdSet::insert(std::string_view id) {
    // The first insert makes 1024 slots; inserting the 513th id doubles the table to 2048.
    if ((size_ + 1) * 2 > table_.size()) grow();
    const std::uint64_t h = hash(id);
    const std::size_t at = slot(h);
    if (table_[at] == h) return false;
    table_[at] = h;
    ++size_;
    return true;
}

bool IdSet::contains(std::string_view id) const {
    if (table_.empty()) return false;
    const std::uint64_t h = hash(id);
    return table_[slot(h)] == h;
}

}  // namespace msdata
}  // namespace kavro
