// How a file check runs, and what it found: every problem with a stable code, a message, where it lies and
// how grave it is, and counts of what was checked. The check's stages write into it
// through CheckLog; callers read it from checkFile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "summary/Progress.hpp"

namespace kavro {
namespace summary {

enum class CheckSeverity { Error = 0, Warning = 1, Info = 2 };

// One finding. code is stable ("gzip-crc", "index-entry", "array-length", ...; see
// FileCheck.cpp for the table); the message is for people.
struct CheckProblem {
    std::string code;
    std::string message;
    CheckSeverity severity = CheckSeverity::Error;
    std::int64_t spectrumIndex = -1;  // position in the spectrum list; -1 unknown or none
    std::string spectrumId;           // native id; empty when unknown or none
    std::int64_t offset = -1;         // byte offset in the (decompressed) content; -1 unknown
};

struct CheckReport {
    std::string format;                  // "mzML", "mzXML", "MGF", "BTDX" or "" when unknown
    bool gzip = false;                   // the file is gzip-compressed
    std::vector<CheckProblem> problems;  // in the order found, at most kMaxProblemsPerCode per code
    std::int64_t omittedProblems = 0;    // problems past that cap, counted only
    // What was checked, in a fixed order: ("spectra", n), ("binary arrays", n), ...
    std::vector<std::pair<std::string, std::int64_t>> checked;

    // Whether any problem is an error.
    bool hasErrors() const;
    // The count of a checked item; 0 when it was not counted.
    std::int64_t count(const std::string& what) const;
};

// How many problems of one code a report keeps; later ones are only counted.
constexpr std::size_t kMaxProblemsPerCode = 100;

struct CheckOptions {
    // Told the bytes of the file read so far and its size, and polled, in the calling
    // thread; its cancel() (from any thread) stops the check soon. May be null.
    Progress* progress = nullptr;
};

// The name of a severity: "ERROR", "WARNING", "INFO".
const char* severityName(CheckSeverity severity);

}  // namespace summary
}  // namespace kavro
