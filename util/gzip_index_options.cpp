/*
 * Each thread keeps a stack of scopes linked through every scope's `previous_` pointer, so
 * current() returns the innermost live scope's copy, or static defaults when none is live.
 */
#include "util/gzip_index_options.hpp"

namespace kavro {
namespace util {

namespace {
thread_local const gzip_index_options* innermost = nullptr;
}  // namespace

gzip_index_options_scope::gzip_index_options_scope(const gzip_index_options& options)
    : options_(options), previous_(innermost) {
    innermost = &options_;
}

gzip_index_options_scope::~gzip_index_options_scope() {
    // This unwinds correctly only when scopes on a thread end in reverse order of their
    // construction.
    innermost = previous_;
}

const gzip_index_options& gzip_index_options_scope::current() {
    static const gzip_index_options defaults;
    return innermost ? *innermost : defaults;
}

}  // namespace util
}  // namespace kavro
