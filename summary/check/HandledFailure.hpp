// What the check asks of the failure it is handling, told by typed catches of it (never by
// a cast or its message). Call only inside a catch block, or from a function it calls.
#pragma once
#include <cstdint>
#include <exception>

#include "util/errors.hpp"

namespace kavro {
namespace summary {

// Whether the failure being handled is an E.
template <class E>
bool handlingA() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The byte offset in the file of the failure being handled, when it is a
// util::malformed_data_error that knows one; else otherwise.
inline std::int64_t handledOffset(std::int64_t otherwise) {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const util::malformed_data_error& e) {
        return e.offset() >= 0 ? e.offset() : otherwise;
    } catch (...) {
        return otherwise;
    }
}

}  // namespace summary
}  // namespace kavro
