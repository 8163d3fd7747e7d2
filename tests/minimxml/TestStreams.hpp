// Stream buffers that hand the parser its input in awkward ways: in small blocks, with
// no get area at all, or as a long run of white space. All report positions, so offsets
// can be compared.
#pragma once
#include <algorithm>
#include <cstdint>
#include <streambuf>
#include <string>

namespace kavro {
namespace minimxml {
namespace test {

// Serves `data` through a get area of at most `chunk` bytes.
class ChunkedBuf : public std::streambuf {
public:
    ChunkedBuf(std::string data, std::size_t chunk) : data_(std::move(data)), chunk_(chunk) {
        char* base = &data_[0];
        setg(base, base, base);
    }

protected:
    int_type underflow() override {
        char* base = &data_[0];
        std::size_t pos = static_cast<std::size_t>(gptr() - base);
        if (pos >= data_.size()) return traits_type::eof();
        std::size_t n = std::min(chunk_, data_.size() - pos);
        setg(base + pos, base + pos, base + pos + n);
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        char* base = &data_[0];
        off_type from = dir == std::ios_base::beg ? 0
                        : dir == std::ios_base::cur ? gptr() - base
                                                    : static_cast<off_type>(data_.size());
        off_type target = from + off;
        if (target < 0 || target > static_cast<off_type>(data_.size())) return pos_type(off_type(-1));
        setg(base + target, base + target, base + target);
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    std::string data_;
    std::size_t chunk_;
};

// Serves `data` one character per call, never setting up a get area.
class UnbufferedBuf : public std::streambuf {
public:
    explicit UnbufferedBuf(std::string data) : data_(std::move(data)) {}

protected:
    int_type underflow() override {
        return pos_ < data_.size() ? traits_type::to_int_type(data_[pos_]) : traits_type::eof();
    }
    int_type uflow() override {
        return pos_ < data_.size() ? traits_type::to_int_type(data_[pos_++]) : traits_type::eof();
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        off_type from = dir == std::ios_base::beg ? 0
                        : dir == std::ios_base::cur ? static_cast<off_type>(pos_)
                                                    : static_cast<off_type>(data_.size());
        off_type target = from + off;
        if (target < 0 || target > static_cast<off_type>(data_.size())) return pos_type(off_type(-1));
        pos_ = static_cast<std::size_t>(target);
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    std::string data_;
    std::size_t pos_ = 0;
};

// Serves `head`, then `blanks` bytes of white space made on the fly in 64 KiB blocks,
// then `tail`: a stream of any length in a few kilobytes of memory. Reports positions.
class BlankRunBuf : public std::streambuf {
public:
    BlankRunBuf(std::string head, std::uint64_t blanks, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)), blanks_(blanks), block_(65536, ' ') {
        for (std::size_t i = 0; i < block_.size(); i += 8) block_.replace(i, 4, "\r\n\t ");
        setg(&head_[0], &head_[0], &head_[0] + head_.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        served_ += static_cast<std::uint64_t>(egptr() - eback());
        const std::uint64_t blanksEnd = head_.size() + blanks_;
        if (served_ < blanksEnd) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), blanksEnd - served_));
            setg(&block_[0], &block_[0], &block_[0] + n);
        } else if (served_ == blanksEnd && !tail_.empty()) {
            setg(&tail_[0], &tail_[0], &tail_[0] + tail_.size());
        } else {
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::in)) return pos_type(off_type(-1));
        return pos_type(static_cast<off_type>(served_ + static_cast<std::uint64_t>(gptr() - eback())));
    }

private:
    std::string head_, tail_;
    std::uint64_t blanks_;
    std::string block_;
    std::uint64_t served_ = 0;  // bytes of the blocks before the current one
};

}  // namespace test
}  // namespace minimxml
}  // namespace kavro
