// Native method of the Java class orvant.kavro.NativeFileCheck, behind MsFile.check():
// runs summary::checkFile and hands its report to Java as plain arrays (see
// NativeFileCheck.java for the layout). The check itself reports every fault of the file;
// only a null path, a path Java cannot pass as UTF-8, a lack of memory and an interrupt
// (through the relay, see JniProgress.hpp) raise.
#include <jni.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

#include "binding/jni/JniProgress.hpp"
#include "binding/jni/JniSupport.hpp"
#include "summary/check/FileCheck.hpp"
#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeFileCheck.h"
#endif

using kavro::binding::Code_NullPointerException;
using kavro::binding::raise;

namespace {

jstring newText(JNIEnv* env, const std::string& text) {
    jstring s = kavro::binding::newString(env, text);
    if (!s) throw std::bad_alloc();
    return s;
}

jobjectArray newTexts(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) throw std::bad_alloc();
    jobjectArray a = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!a) throw std::bad_alloc();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        jstring s = newText(env, texts[i]);
        env->SetObjectArrayElement(a, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return a;
}

jlongArray newLongs(JNIEnv* env, const std::vector<jlong>& values) {
    jlongArray a = env->NewLongArray(static_cast<jsize>(values.size()));
    if (!a) throw std::bad_alloc();
    if (!values.empty()) env->SetLongArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
}

}  // namespace

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_orvant_kavro_NativeFileCheck_check(JNIEnv* env, jclass, jstring path,
                                                                       jobject relay) {
    if (!path) {
        raise(env, Code_NullPointerException, "path is null");
        return nullptr;
    }
    std::string name;
    if (!kavro::binding::utf8Of(env, path, name)) return nullptr;
    return kavro::binding::guardedLong(env, kavro::binding::Api::MsFile, jobjectArray(nullptr), [&] {
        kavro::binding::Relay progress(env, relay);
        kavro::summary::CheckOptions options;
        options.progress = progress.get();
        const kavro::summary::CheckReport report = kavro::summary::checkFile(name, options);
        std::vector<std::string> texts;    // code, message, spectrum id per problem
        std::vector<jlong> numbers;        // severity, spectrum index, offset per problem
        for (const auto& p : report.problems) {
            texts.push_back(p.code);
            texts.push_back(p.message);
            texts.push_back(p.spectrumId);
            numbers.push_back(static_cast<jlong>(p.severity));
            numbers.push_back(p.spectrumIndex);
            numbers.push_back(p.offset);
        }
        std::vector<std::string> checkedNames;
        std::vector<jlong> checkedCounts;
        for (const auto& c : report.checked) {
            checkedNames.push_back(c.first);
            checkedCounts.push_back(c.second);
        }
        const std::vector<jlong> flags = {report.gzip ? 1 : 0, report.omittedProblems};
        jclass objectClass = env->FindClass("java/lang/Object");
        if (!objectClass) throw std::bad_alloc();
        jobjectArray out = env->NewObjectArray(6, objectClass, nullptr);
        env->DeleteLocalRef(objectClass);
        if (!out) throw std::bad_alloc();
        const jobject parts[] = {newText(env, report.format), newLongs(env, flags), newTexts(env, texts),
                                 newLongs(env, numbers), newTexts(env, checkedNames), newLongs(env, checkedCounts)};
        for (jsize k = 0; k < 6; ++k) {
            env->SetObjectArrayElement(out, k, parts[k]);
            env->DeleteLocalRef(parts[k]);
        }
        return out;
    });
}

}  // extern "C"
