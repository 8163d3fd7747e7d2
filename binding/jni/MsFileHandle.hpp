// The MsFile handle as every native class of the MsFile API takes it: the reader behind a
// jlong, and calls whose failures are reported as that API declares them.
#pragma once
#include <jni.h>

#include <utility>

#include "binding/jni/JniSupport.hpp"
#include "summary/reader/MsFileReader.hpp"

namespace kavro {
namespace binding {

// The reader behind handle, or null after raising NullPointerException "MsFile handle is null".
inline const summary::MsFileReader* liveMsFile(JNIEnv* env, jlong handle) {
    return live<const summary::MsFileReader>(env, handle, "MsFile handle is null");
}

// Runs body with failures reported as the MsFile API declares them (see javaClassOf).
template <typename R, typename F>
inline R guardedMsFile(JNIEnv* env, R fallback, F&& body) noexcept {
    return guarded(env, Api::MsFile, fallback, std::forward<F>(body));
}

}  // namespace binding
}  // namespace kavro
