// The gzip stream buffer with and without inflation ahead on a second thread: the same
// bytes, the same failures raised by the same calls, bounded work ahead, and no thread
// left behind however the reader stops. The read-ahead itself with and without a slot
// of its budget: the same bytes whether the helper or the reader inflates them.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/TestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"
#include "util/gzip/gzip_index.hpp"
#include "util/gzip/gzip_read_ahead.hpp"
#include "util/prefetch_budget.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using kavro::testsupport::messageOf;
using kavro::testsupport::ScratchDir;
using kavro::util::gzip_index_options;
using kavro::util::GzipIndex;
using kavro::util::GzipReadAhead;
using kavro::util::PrefetchBudget;
using kavro::util::random_access_compressed_streambuf;
using namespace kavro::testsupport::gzipfixtures;

namespace {

constexpr auto kIn = std::ios_base::in | std::ios_base::binary;

std::unique_ptr<random_access_compressed_streambuf> openBuffer(const std::string& file, bool readAhead) {
    gzip_index_options options;
    options.readAhead = readAhead;
    return std::make_unique<random_access_compressed_streambuf>(file.c_str(), kIn, options);
}

// One call on the buffer: a read of n bytes, or a seek (from the start, from where it
// stands, from the end).
struct Op {
    enum Kind { kRead, kSeekBeg, kSeekCur, kSeekEnd } kind;
    std::int64_t n;
};

// What each call gave: the count and CRC-32 of the bytes read, or the position a seek
// returned, or the message it raised; then where the buffer stands.
std::vector<std::string> transcript(const std::string& file, bool readAhead, const std::vector<Op>& ops) {
    std::unique_ptr<random_access_compressed_streambuf> buf = openBuffer(file, readAhead);
    std::vector<std::string> lines;
    std::string data;
    char line[96];
    for (const Op& op : ops) {
        std::string what = messageOf([&] {
            if (op.kind == Op::kRead) {
                data.resize(static_cast<std::size_t>(op.n));
                const std::streamsize got = buf->sgetn(&data[0], op.n);
                const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(got));
                std::snprintf(line, sizeof line, "read %lld: %lld bytes, crc %08lx", static_cast<long long>(op.n),
                              static_cast<long long>(got), crc);
            } else {
                const std::ios_base::seekdir dir = op.kind == Op::kSeekBeg   ? std::ios_base::beg
                                                   : op.kind == Op::kSeekCur ? std::ios_base::cur
                                                                             : std::ios_base::end;
                const std::streamoff at = buf->pubseekoff(op.n, dir, std::ios_base::in);
                std::snprintf(line, sizeof line, "seek %d %lld: %lld", static_cast<int>(op.kind),
                              static_cast<long long>(op.n), static_cast<long long>(at));
            }
        });
        lines.push_back(what == "(no exception)" ? std::string(line) : what);
    }
    std::streamoff at = -2;
    const std::string where = messageOf([&] { at = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in); });
    lines.push_back(where == "(no exception)" ? "at " + std::to_string(at) : where);
    return lines;
}

std::vector<Op> reads(std::int64_t total, std::int64_t n) {
    std::vector<Op> ops;
    for (std::int64_t done = 0; done < total; done += n) ops.push_back({Op::kRead, n});
    return ops;
}

// Reads and short moves forward, as a reader going from one record to the next does.
std::vector<Op> readsAndSkips(std::int64_t total) {
    std::vector<Op> ops;
    std::uint32_t x = 17;
    for (std::int64_t done = 0; done < total;) {
        x = x * 1664525u + 1013904223u;
        const std::int64_t n = 1000 + x % 60000, skip = (x >> 8) % 3 == 0 ? 300000 : (x >> 12) % 2000;
        ops.push_back({Op::kRead, n});
        ops.push_back({Op::kSeekCur, skip});
        done += n + skip;
    }
    return ops;
}

// A mix of everything, the size asked of the end among it.
std::vector<Op> mixed(std::int64_t size, std::uint32_t seed) {
    std::vector<Op> ops = reads(kMiB, 65536);
    std::uint32_t x = seed;
    for (int i = 0; i < 60; ++i) {
        x = x * 1664525u + 1013904223u;
        switch (x % 7) {
            case 0: ops.push_back({Op::kSeekBeg, static_cast<std::int64_t>((x >> 4) % static_cast<std::uint32_t>(size))}); break;
            case 1: ops.push_back({Op::kSeekCur, -static_cast<std::int64_t>((x >> 4) % 400000)}); break;
            case 2: ops.push_back({Op::kSeekCur, static_cast<std::int64_t>((x >> 4) % 1500000)}); break;
            case 3: ops.push_back({Op::kSeekEnd, -static_cast<std::int64_t>((x >> 4) % 100000)}); break;
            default: {
                const std::vector<Op> more = reads(static_cast<std::int64_t>((x >> 4) % 1200000), 1 + (x >> 8) % 200000);
                ops.insert(ops.end(), more.begin(), more.end());
            }
        }
    }
    return ops;
}

// Waits until done() holds (a condition, not a time limit: the wait ends as soon as it holds).
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// When the read-ahead's budget has a slot (two cores: the reader's and the helper's).
enum class SlotPlan {
    kFree,      // always
    kTaken,     // not once the first helper has filled the buffers and ended
    kGivenBack  // not then, and again after half of the content
};

// What reading a file in order through take() gives: the count and CRC-32 of each take of
// 65536 bytes, up to the end of the content or the take refused.
std::vector<std::string> takes(const std::string& file, std::int64_t size, SlotPlan plan) {
    GzipIndex index;
    if (index.open(file.c_str()) != GzipIndex::kOk) return {"cannot open"};
    PrefetchBudget budget(2);
    GzipReadAhead ahead(index, budget);
    if (!ahead.start()) return {"not started"};
    PrefetchBudget::Slot others;
    if (plan != SlotPlan::kFree) {
        if (!eventually([&] { return !ahead.helping(); })) return {"the helper never ended"};
        others = PrefetchBudget::Slot(budget);
        if (!others) return {"the helper kept its slot"};
    }
    std::vector<std::string> lines;
    std::string data(65536, '\0');
    char line[64];
    for (;;) {
        if (plan == SlotPlan::kGivenBack && ahead.position() >= size / 2) others.release();
        if (others && ahead.helping()) return {"a helper without a slot"};
        const GzipReadAhead::Taken t = ahead.take(&data[0], data.size());
        if (!t.served) {
            lines.push_back("refused at " + std::to_string(ahead.position()));
            break;
        }
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(t.bytes));
        std::snprintf(line, sizeof line, "%zu bytes, crc %08lx, status %d", t.bytes, crc, t.status);
        lines.push_back(line);
        if (t.status != GzipIndex::kOk) break;
    }
    ahead.stop();
    if (budget.helpers() != (others ? 1 : 0)) lines.push_back("slots not given back");
    return lines;
}

class GzipReadAheadTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

// Good files and files damaged or cut at many places, read in many ways: every call gives
// or raises the same with the read-ahead as without it; so does everything before the
// damage.
TEST_F(GzipReadAheadTest, EveryCallGivesAndRaisesTheSameAsWithoutIt) {
    const std::string first = makeContent(static_cast<std::size_t>(2 * kMiB + 5000), 61);
    const std::string second = makeContent(static_cast<std::size_t>(3 * kMiB / 2), 62);
    const std::string a = gzip(first), b = gzip(second);
    std::string badLength = b, invalid = b, invalidLate = a;
    badLength[badLength.size() - 2] ^= 0x10;
    invalid[10] = 0x07;  // block type 3 does not exist
    for (std::size_t k = 0; k < 16; ++k) invalidLate[a.size() * 4 / 5 + k] ^= static_cast<char>(0x5A + k);
    // Members of exactly 512 KiB: member ends fall on the read-ahead's read boundaries.
    std::string aligned;
    for (int m = 0; m < 6; ++m) aligned += gzip(makeContent(524288, 70 + m));
    std::string alignedBad = aligned.substr(0, aligned.size() - 20) + gzip("x").substr(0, 5);
    const std::string alignedCrc = aligned + gzipWithChangedDigit(makeContent(524288, 80), 524000);
    const OneBlockGzip oneBlock = oneBlockGzip(static_cast<std::size_t>(3 * kMiB));
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"two good members", a + b},
        {"changed digit late in the first member", gzipWithChangedDigit(first, 2 * kMiB) + b},
        {"changed digit in the second member", a + gzipWithChangedDigit(second, 10)},
        {"length of the second member changed", a + badLength},
        {"second member's deflate data invalid", a + invalid},
        {"damaged deflate data late in the first member", invalidLate + b},
        {"cut in the second member's data", a + b.substr(0, b.size() / 2)},
        {"cut in the second member's trailer", a + b.substr(0, b.size() - 3)},
        {"second member cut in its header", a + b.substr(0, 6)},
        {"garbage after the last member", a + b + "\x1F garbage"},
        {"members of 512 KiB", aligned},
        {"members of 512 KiB, the last cut", alignedBad},
        {"members of 512 KiB, then one with a changed digit", alignedCrc},
        {"one block cut in the middle", oneBlock.file.substr(0, oneBlock.file.size() * 2 / 3)},
    };
    const std::int64_t size = static_cast<std::int64_t>(first.size() + second.size());
    struct Pattern {
        const char* name;
        std::vector<Op> ops;
    };
    const Pattern patterns[] = {
        {"reads of 64 KiB", reads(size + 100000, 65536)},
        {"reads of odd sizes", reads(size + 100000, 77777)},
        {"reads larger than the buffer", reads(size + 100000, 700001)},
        {"small reads", reads(size + 100000, 4000)},
        {"reads and short skips", readsAndSkips(size + 100000)},
        {"a mix", mixed(size, 5)},
        {"another mix", mixed(size, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("ra.gz", c.file);
        for (const Pattern& p : patterns) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(transcript(file, true, p.ops), transcript(file, false, p.ops));
        }
    }
}

// Whether the helper inflates all, or ends with its buffers full and leaves the rest to the
// reader, or starts again later: take() gives the same bytes, and refuses at the same
// place in damaged data.
TEST_F(GzipReadAheadTest, TakesTheSameWithOrWithoutASlot) {
    const std::int64_t size = 9 * kMiB;
    const std::string content = makeContent(static_cast<std::size_t>(size), 65);
    const std::string good = gzip(content);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"good", good},
        {"changed digit near the end", gzipWithChangedDigit(content, static_cast<std::size_t>(size - 5000))},
        {"cut", good.substr(0, good.size() * 3 / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("slots.gz", c.file);
        const std::vector<std::string> free = takes(file, size, SlotPlan::kFree);
        ASSERT_GT(free.size(), 1u);
        EXPECT_EQ(takes(file, size, SlotPlan::kTaken), free);
        EXPECT_EQ(takes(file, size, SlotPlan::kGivenBack), free);
    }
    // The good file's bytes are the content.
    std::vector<std::string> expected;
    char line[64];
    for (std::int64_t at = 0; at < size; at += 65536) {
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data() + at), 65536);
        std::snprintf(line, sizeof line, "65536 bytes, crc %08lx, status 0", crc);
        expected.push_back(line);
    }
    expected.push_back("0 bytes, crc 00000000, status 1");
    EXPECT_EQ(takes(dir.write("slots.gz", good), size, SlotPlan::kTaken), expected);
}

// With every slot of the process taken, neither a stream nor its sibling inflates ahead,
// however far they read in order; they read what they read alone.
TEST_F(GzipReadAheadTest, NoSlotNoHelperForAStreamOrItsSiblings) {
    const std::string content = makeContent(static_cast<std::size_t>(6 * kMiB), 66);
    const std::string file = dir.write("budget.gz", gzip(content));
    std::vector<PrefetchBudget::Slot> taken;
    for (PrefetchBudget::Slot s(PrefetchBudget::process()); s; s = PrefetchBudget::Slot(PrefetchBudget::process()))
        taken.push_back(std::move(s));
    // The reader keeps a core.
    ASSERT_EQ(static_cast<int>(taken.size()), PrefetchBudget::process().cores() - 1);
    if (taken.empty()) GTEST_SKIP() << "one core: no stream ever inflates ahead";

    auto first = openBuffer(file, true), alone = openBuffer(file, false);
    auto sibling = first->sibling();
    ASSERT_TRUE(sibling);
    std::string got(static_cast<std::size_t>(3 * kMiB), '\0');
    for (random_access_compressed_streambuf* b : {first.get(), sibling.get(), alone.get()}) {
        ASSERT_EQ(b->sgetn(&got[0], 3 * kMiB), 3 * kMiB);
        EXPECT_TRUE(got == content.substr(0, static_cast<std::size_t>(3 * kMiB)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a thread that should not be there
    EXPECT_EQ(first->inflatedBytes(), alone->inflatedBytes());
    EXPECT_EQ(sibling->inflatedBytes(), alone->inflatedBytes());
    EXPECT_EQ(PrefetchBudget::process().helpers(), PrefetchBudget::process().cores() - 1);

    // A slot given back: the next stream read in order inflates ahead again.
    taken.pop_back();
    auto later = openBuffer(file, true);
    ASSERT_EQ(later->sgetn(&got[0], kMiB), kMiB);
    EXPECT_TRUE(eventually([&] { return later->inflatedBytes() > 2 * kMiB; }));
}

// After reading in order, the thread inflates ahead by itself, up to its buffers and no
// further; short reads and random access leave it unstarted.
TEST_F(GzipReadAheadTest, WorksAheadOnlyAfterReadingInOrderAndWithinItsBuffers) {
    const std::string content = makeContent(static_cast<std::size_t>(10 * kMiB), 63);
    const std::string file = dir.write("ahead.gz", gzip(content));
    const std::int64_t ring = static_cast<std::int64_t>(GzipReadAhead::kChunks * GzipReadAhead::kChunk);

    auto buf = openBuffer(file, true);
    std::string got(static_cast<std::size_t>(kMiB), '\0');
    ASSERT_EQ(buf->sgetn(&got[0], kMiB), kMiB);
    EXPECT_TRUE(got == content.substr(0, static_cast<std::size_t>(kMiB)));
    // Waits for the thread (a condition, not a time limit: the wait ends as soon as it holds).
    std::int64_t inflated = buf->inflatedBytes();
    for (int i = 0; i < 3000 && inflated < kMiB + ring - static_cast<std::int64_t>(GzipReadAhead::kChunk); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        inflated = buf->inflatedBytes();
    }
    EXPECT_GE(inflated, kMiB + ring - static_cast<std::int64_t>(GzipReadAhead::kChunk));
    EXPECT_LE(inflated, kMiB + ring);
    // What it inflated is what is read next, and a seek back still works.
    ASSERT_EQ(buf->sgetn(&got[0], kMiB), kMiB);
    EXPECT_TRUE(got == content.substr(static_cast<std::size_t>(kMiB), static_cast<std::size_t>(kMiB)));
    EXPECT_EQ(buf->pubseekpos(100, std::ios_base::in), 100);
    ASSERT_EQ(buf->sgetn(&got[0], 1000), 1000);
    EXPECT_EQ(got.substr(0, 1000), content.substr(100, 1000));

    // Short reads here and there inflate only what they do without it.
    auto random = openBuffer(file, true), alone = openBuffer(file, false);
    for (std::int64_t at : {std::int64_t(0), 3 * kMiB, 2 * kMiB, 5 * kMiB + 7, 8 * kMiB}) {
        for (random_access_compressed_streambuf* b : {random.get(), alone.get()}) {
            ASSERT_EQ(b->pubseekpos(at, std::ios_base::in), at);
            ASSERT_EQ(b->sgetn(&got[0], 300000), 300000);
            EXPECT_EQ(got.substr(0, 300000), content.substr(static_cast<std::size_t>(at), 300000));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a thread that should not be there
    EXPECT_EQ(random->inflatedBytes(), alone->inflatedBytes());
}

// The reader stops early, seeks away, throws from its own code or meets damage the thread
// found long before: each time the thread ends with the buffer, nothing hangs, and what
// is read is right.
TEST_F(GzipReadAheadTest, EndsWithTheBufferHoweverTheReaderStops) {
    const std::string content = makeContent(static_cast<std::size_t>(6 * kMiB), 64);
    const std::string good = dir.write("good.gz", gzip(content));
    const std::string damaged = dir.write("damaged.gz", gzipWithChangedDigit(content, static_cast<std::size_t>(6 * kMiB - 1000)));
    std::string got(static_cast<std::size_t>(3 * kMiB), '\0');
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t readFirst = kMiB / 2 + round * 100000;
        for (const std::string& file : {good, damaged}) {
            // Stops while the thread is at work.
            {
                auto buf = openBuffer(file, true);
                ASSERT_EQ(buf->sgetn(&got[0], readFirst), readFirst);
            }
            // Seeks back and forth while it works.
            {
                auto buf = openBuffer(file, true);
                ASSERT_EQ(buf->sgetn(&got[0], readFirst), readFirst);
                for (std::int64_t at : {readFirst / 3, readFirst + 2 * kMiB, readFirst + 10, std::int64_t(0)}) {
                    ASSERT_EQ(buf->pubseekpos(at, std::ios_base::in), at);
                    ASSERT_EQ(buf->sgetn(&got[0], 700000), 700000);
                    ASSERT_EQ(got.substr(0, 700000), content.substr(static_cast<std::size_t>(at), 700000));
                }
            }
            // Throws from its own code between reads.
            EXPECT_EQ(messageOf([&] {
                          auto buf = openBuffer(file, true);
                          buf->sgetn(&got[0], readFirst);
                          throw std::runtime_error("reader gives up");
                      }),
                      "reader gives up");
        }
        // The damage at the end raises only there; everything before it reads.
        auto buf = openBuffer(damaged, true);
        std::int64_t done = 0;
        const std::string message = messageOf([&] {
            for (;;) {
                const std::streamsize n = buf->sgetn(&got[0], 65536);
                ASSERT_TRUE(got.compare(0, static_cast<std::size_t>(n), content, static_cast<std::size_t>(done),
                                        static_cast<std::size_t>(n)) == 0);
                done += n;
                if (n < 65536) break;
            }
        });
        EXPECT_NE(message.find("CRC mismatch, member 1"), std::string::npos) << message;
        EXPECT_GE(done, 6 * kMiB - 262144);
    }
}

}  // namespace
