// Helpers shared by the benchmark programs that generate their input files: seeded
// number sequences, and (from the tests' support layer) base64 and zlib for binary
// arrays, file writing and a scratch directory removed at the end of the run.
#pragma once
#include <cstdint>

#include "tests/support/Encodings.hpp"
#include "tests/support/Files.hpp"

namespace kavro {
namespace bench {

// xorshift64: the same seed gives the same sequence on every machine.
class XorShift64 {
public:
    explicit XorShift64(std::uint64_t seed = 88172645463325252ull) : state_(seed) {}
    std::uint64_t operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    std::uint64_t state_;
};

// A 64-bit linear congruential sequence; each value is the top 31 bits of the state.
class Lcg31 {
public:
    explicit Lcg31(std::uint64_t seed) : state_(seed) {}
    std::uint64_t operator()() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return state_ >> 33;
    }

private:
    std::uint64_t state_;
};

// Encodings, files and scratch directories are the tests' own.
using testsupport::base64;
using testsupport::ScratchDir;
using testsupport::writeBytes;
using testsupport::writeGzip;
using testsupport::zlibCompress;

}  // namespace bench
}  // namespace kavro
