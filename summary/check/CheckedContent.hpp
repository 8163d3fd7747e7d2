// The content of a file as a file check reads it: a stream buffer fed by a producer
// that reads the file in blocks, inflates a gzip file member by member (verifying each
// member's CRC-32 and length), and hashes the content with SHA-1 up to and including the
// first "<fileChecksum>" (mzML) or "<sha1>" (mzXML), so that the parse on the calling
// thread sees each byte once and nothing is read twice.
//
// The producer runs on a helper thread (util::PrefetchBudget::Helper of the process's
// budget) while the budget gives one a slot, so that reading and inflating overlap the
// parse; without one, the parse produces each block itself when it needs it. The content
// is the same either way. The calling thread counts as a reader of the budget from the
// start until finish().
//
// At most kBlocks blocks of kBlockSize bytes are in flight. A gzip fault ends the content
// where it was found (the bytes before it are delivered); finish() reports it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "summary/Progress.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace summary {

// Raised from a read of CheckedContent once its progress is cancelled (or its listener
// threw): no std::exception, so that nothing in the parse takes it for bad data.
// CheckedContent::raiseStop() raises what stopped it.
struct CheckCancelled {};

class CheckedContent : public std::streambuf {
public:
    static constexpr std::size_t kBlockSize = std::size_t(1) << 20;
    static constexpr std::size_t kBlocks = 4;

    // A fault in the gzip data.
    struct GzipFault {
        std::string code;        // "gzip-crc", "gzip-length", "gzip-truncated", "gzip-corrupt", "gzip-trailing"
        std::string message;
        std::int64_t rawOffset;  // offset in the compressed file where the member began
        bool error;              // false: a warning (bytes after the last member)
    };

    // Where a gzip member begins: in the file and in the content.
    struct MemberStart {
        std::int64_t raw;
        std::int64_t out;
    };

    // What the reading thread found, once the whole file has been through it.
    struct Outcome {
        bool gzip = false;
        std::int64_t members = 0;         // gzip members checked
        std::vector<GzipFault> faults;
        std::string marker;               // "<fileChecksum>" or "<sha1>"; empty when none was met
        std::string digest;               // SHA-1 (40 lower-case hex digits) up to the marker
        std::int64_t contentBytes = 0;    // bytes of content produced
        std::string readError;            // the file could not be read to its end
        std::vector<MemberStart> memberStarts;  // of the first members, as many as asked for
    };

    // Starts reading the open file fd (taken over, closed by this object) of size
    // fileSize. progress (may be null) is told on the reading side of the parse, the
    // calling thread, the file bytes behind what it has been given, and polled there.
    // Where the first recordMembers gzip members begin is kept (Outcome::memberStarts).
    CheckedContent(int fd, std::int64_t fileSize, Progress* progress, std::size_t recordMembers = 0);
    ~CheckedContent() override;
    CheckedContent(const CheckedContent&) = delete;
    CheckedContent& operator=(const CheckedContent&) = delete;

    // The first bytes of the content (up to one block), without consuming them; empty
    // for an empty file. Raises CheckCancelled as a read does.
    std::string head();

    // Lets the reading thread run to the end of the file (what the parse did not read is
    // dropped), waits for it and tells what it found. Call once.
    Outcome finish();

    // After CheckCancelled: raises what stopped the reads (Cancelled, or the exception of
    // the progress listener).
    [[noreturn]] void raiseStop() const;

    // For the parse's handlers, while it reads: the content offset of the next byte it
    // reads, and where the run of blanks that ends at `position` begins, told from the
    // block it reads (so that a comment before an element is no blank); -1 when the bytes
    // before position are no longer held.
    std::int64_t position() const;
    std::int64_t blanksBefore(std::int64_t position) const;

protected:
    int_type underflow() override;
    // Tells the position (offset 0 from the current position) for the parser's offsets;
    // every other seek fails.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    struct Block {
        std::vector<char> data;
        std::size_t size = 0;
        std::int64_t rawEnd = 0;  // file bytes read when the block was complete
    };

    // Where the producer stands.
    enum class Phase { Start, Plain, Gzip, Done };
    struct Inflater;

    // Produces until a full block is handed on (or dropped once the parse wants no more)
    // or the content ends; false once it has ended. Called by one thread at a time: the
    // helper while it runs, else the parse. A free block is there (or fill_ is held).
    bool produce();
    // One step of each phase; each leaves the phase Done where the content ends.
    void startStep();
    void plainStep();
    void gzipStep();
    // Bytes in fill_ (none when the producer waits for a free block).
    std::size_t filled() const { return fill_ ? fill_->size : 0; }
    // Hands fill_ on to the parse when it is full (or `force`), and takes a free one if
    // there is one.
    void emit(bool force);
    // With mutex_ held by lock: waits for, or makes, the next block of the parse, or the
    // end of the content; false at the end.
    bool awaitBlock(std::unique_lock<std::mutex>& lock);
    // Counts the calling thread out of the budget's readers, once.
    void leaveBudget();
    // Hashes content bytes up to the marker.
    void hash(const char* data, std::size_t size);
    bool stopping() const;
    // Reads up to size file bytes; 0 at the end, -1 on error (readError set).
    long readFile(unsigned char* dst, std::size_t size);

    int fd_;
    std::int64_t fileSize_;
    std::size_t recordMembers_;
    std::int64_t rawRead_ = 0;
    Progress* progress_;
    std::int64_t told_ = 0;       // file bytes added to progress_
    std::exception_ptr stop_;     // what the poll of progress_ raised

    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block*> ready_;  // filled, in order
    std::deque<Block*> free_;
    Block* current_ = nullptr;  // the block the parse reads
    std::int64_t blockStart_ = 0;  // content offset of current_'s first byte
    std::int64_t delivered_ = 0;   // content bytes handed to the parse, current_ included
    bool producerDone_ = false;
    bool draining_ = false;     // finish() has been called: the parse wants no more
    bool closing_ = false;      // the destructor: the producer stops where it is

    // The producer's, read by finish() once it is done.
    Outcome outcome_;
    struct Hasher;
    std::unique_ptr<Hasher> hasher_;
    Phase phase_ = Phase::Start;
    Block* fill_ = nullptr;          // the block being filled
    std::uint64_t emitted_ = 0;      // full blocks handed on or dropped
    std::unique_ptr<Inflater> inflater_;

    util::PrefetchBudget& budget_;
    bool reading_ = false;  // the calling thread counts as a reader of budget_
    // Runs the producer while the parse has room for its blocks. Declared last: joined first.
    util::PrefetchBudget::Helper helper_;
};

}  // namespace summary
}  // namespace kavro
