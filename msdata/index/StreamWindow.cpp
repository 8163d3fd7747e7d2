/*
 * Presents bytes [from, to) of another stream's buffer as a stream buffer of its own, using the
 * outer stream's offsets. It refills a 64 KiB get area from the outer buffer on demand. Seeks
 * inside the window either move within the current get area or drop it, so the next underflow
 * rereads from the target.
 */
#include "msdata/index/StreamWindow.hpp"

#include <algorithm>

namespace kavro {
namespace msdata {

StreamWindow::StreamWindow(std::istream& outer, std::int64_t from, std::int64_t to)
    : outer_(outer.rdbuf()), from_(from), to_(std::max(from, to)), next_(from) {
    // An empty get area makes the first read call underflow().
    setg(buffer_, buffer_, buffer_);
}

StreamWindow::int_type StreamWindow::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!outer_ || next_ >= to_) return traits_type::eof();
    // The outer buffer is repositioned before each refill, since other readers of it may have
    // moved it since the last one.
    if (outer_->pubseekpos(next_, std::ios_base::in) != pos_type(next_)) return traits_type::eof();
    // For a window [100, 70000) the first refill asks for 65536 bytes, and the second asks for
    // 70000 - 65636 = 4364.
    const std::streamsize want = static_cast<std::streamsize>(std::min<std::int64_t>(sizeof buffer_, to_ - next_));
    const std::streamsize got = outer_->sgetn(buffer_, want);
    if (got <= 0) return traits_type::eof();
    next_ += got;
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

StreamWindow::pos_type StreamWindow::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    // The outer offset of gptr(): next_ less the bytes not yet read.
    const std::int64_t here = next_ - static_cast<std::int64_t>(egptr() - gptr());
    const std::int64_t base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? here : to_;
    return seekpos(pos_type(base + off), which);
}

StreamWindow::pos_type StreamWindow::seekpos(pos_type pos, std::ios_base::openmode which) {
    const std::int64_t target = static_cast<std::int64_t>(pos);
    if (!(which & std::ios_base::in) || target < from_ || target > to_) return pos_type(off_type(-1));
    const std::int64_t areaStart = next_ - static_cast<std::int64_t>(egptr() - eback());
    // The get area holds outer bytes [areaStart, next_). A target inside it, or at its end, only
    // moves gptr() and keeps the buffered bytes.
    if (target >= areaStart && target <= next_) {
        setg(eback(), eback() + (target - areaStart), egptr());
    } else {
        // Any other target drops the get area, and underflow() reads from there.
        next_ = target;
        setg(buffer_, buffer_, buffer_);
    }
    return pos;
}

}  // namespace msdata
}  // namespace kavro
