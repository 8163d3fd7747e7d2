// The elements of one list as written: the content offset of each and its id (as the
// document holds it, escaped), kept for the index at the end. Offsets stay in memory (8
// bytes each); ids go to an unnamed temporary file once they pass 4 MiB, so memory stays
// bounded however many elements there are.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {
namespace msdata {

class WrittenIndex {
public:
    WrittenIndex() = default;
    ~WrittenIndex();
    WrittenIndex(const WrittenIndex&) = delete;
    WrittenIndex& operator=(const WrittenIndex&) = delete;

    // Adds an element: its offset and its id (which holds no NUL). Throws write_error
    // when the temporary file cannot be written.
    void add(std::int64_t offset, std::string_view id);
    std::size_t size() const { return offsets_.size(); }
    std::int64_t offset(std::size_t k) const { return offsets_[k]; }

    // Calls f(offset, id) for every element in order. Throws write_error when the
    // temporary file cannot be read back.
    void forEach(const std::function<void(std::int64_t, std::string_view)>& f) const;

private:
    void spill();

    std::vector<std::int64_t> offsets_;
    std::string ids_;           // ids not yet spilled, each followed by a NUL
    std::FILE* spilled_ = nullptr;
    std::int64_t spilledBytes_ = 0;
};

}  // namespace msdata
}  // namespace kavro
