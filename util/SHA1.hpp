// SHA-1 message digest (FIPS 180-1), fed in pieces of any size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavro {
namespace util {

class SHA1 {
public:
    // Forms of report(): upper-case hex pairs joined by blanks ("DA 39 A3 ..."), or
    // decimal byte values joined by blanks ("218 57 163 ...").
    enum ReportType { ReportType_Hex = 0, ReportType_Digit = 1 };

    SHA1() { reset(); }

    // Starts a new message; the digest of the previous one is kept until finish().
    void reset();
    // Appends `count` bytes to the message.
    void update(const unsigned char* data, std::size_t count);
    // Appends the whole content of a file, read in 8000-byte chunks. Returns false
    // when the file cannot be opened or yields fewer bytes than its length.
    bool hashFile(const char* filename);
    // Pads the message, stores its digest and clears the running state, so that the
    // engine is ready for the next message.
    void finish();
    // The 20 digest bytes as text in the given form; "Error: Unknown report type!"
    // for any other value.
    std::string report(int reportType) const;
    // The 20 digest bytes after finish().
    const unsigned char* digest() const { return digest_; }

private:
    void transform(const unsigned char* block);

    std::uint32_t state_[5];
    std::uint64_t bitCount_;      // message length so far, in bits
    unsigned char buffer_[64];    // partial block, bitCount_ / 8 % 64 bytes used
    unsigned char digest_[20] = {};
};

}  // namespace util
}  // namespace kavro
