// Helpers shared by the tests: paths into testdata/ and gzip copies of its files, the
// message of what a call throws, and (from Files.hpp and Encodings.hpp) file writing,
// scratch directories and the encodings the file formats use for binary data.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/Encodings.hpp"
#include "tests/support/Files.hpp"

namespace kavro {
namespace testsupport {

inline std::string testdataPath(const std::string& name) { return std::string(KAVRO_TESTDATA_DIR) + "/" + name; }

// A gzip copy of testdata/<name> in dir, named <name>.gz.
inline std::string gzipCopyOfTestdata(const ScratchDir& dir, const std::string& name) {
    return dir.writeGz(name + ".gz", readBytes(testdataPath(name)));
}

// The message of the exception f throws, or "(no exception)".
template <typename F>
std::string messageOf(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// The message of the runtime_error f throws, or "(no runtime_error)"; other exceptions
// pass through.
inline std::string runtimeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no runtime_error)";
}

// The message of the E f throws, or "(no such exception)"; other exceptions pass through.
template <class E>
std::string messageOfClass(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no such exception)";
}

}  // namespace testsupport
}  // namespace kavro
