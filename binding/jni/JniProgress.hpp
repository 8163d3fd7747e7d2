// The native side of orvant.kavro.ProgressRelay for long work (time index, chromatogram,
// file check): a summary::Progress polled in the calling thread that tells the caller's
// listener and answers false once the Java thread is interrupted, which ends the work with
// java.io.InterruptedIOException. An exception the listener throws stays pending.
#pragma once
#include <jni.h>

#include <optional>

#include "binding/jni/JniSupport.hpp"
#include "summary/Progress.hpp"

namespace kavro {
namespace binding {

// Raised by the relay's listener when Java has an exception pending.
struct JavaPending {};

// A Progress that tells relay (null: none) and reads its answer.
class Relay {
public:
    Relay(JNIEnv* env, jobject relay);
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    summary::Progress* get() { return progress_ ? &*progress_ : nullptr; }

private:
    JNIEnv* env_;
    jobject relay_;
    jmethodID tell_ = nullptr;
    std::optional<summary::Progress> progress_;
};

// Runs body with failures reported as api declares them, a cancelled work as
// InterruptedIOException, and a Java exception raised inside left pending.
template <typename R, typename F>
R guardedLong(JNIEnv* env, Api api, R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (const JavaPending&) {
        return fallback;
    } catch (const summary::Cancelled&) {
        raiseClass(env, "java/io/InterruptedIOException", "interrupted");
        return fallback;
    } catch (...) {
        raiseCurrentException(env, api);
        return fallback;
    }
}

}  // namespace binding
}  // namespace kavro
