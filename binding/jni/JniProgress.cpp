/*
 * Wraps the relay's tell(long, long) method as a summary::Progress that reports done and total and
 * goes on while tell returns true.
 */
#include "binding/jni/JniProgress.hpp"

#include <cstdint>

namespace kavro {
namespace binding {

Relay::Relay(JNIEnv* env, jobject relay) : env_(env), relay_(relay) {
    if (!relay_) return;
    jclass cls = env_->GetObjectClass(relay_);
    tell_ = cls ? env_->GetMethodID(cls, "tell", "(JJ)Z") : nullptr;
    if (cls) env_->DeleteLocalRef(cls);
    if (!tell_) throw JavaPending();
    progress_.emplace([this](std::uint64_t done, std::uint64_t total) {
        const jboolean goOn = env_->CallBooleanMethod(relay_, tell_, static_cast<jlong>(done), static_cast<jlong>(total));
        // An exception from tell stays pending; JavaPending unwinds the native work without
        // clearing it.
        if (env_->ExceptionCheck()) throw JavaPending();
        return goOn == JNI_TRUE;
    });
}

}  // namespace binding
}  // namespace kavro
